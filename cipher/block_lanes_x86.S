/*
 * Plain-mode encryption and decryption and chained decryption, five blocks
 * at a time, x86-64 base instruction set, System V calling convention, ELF
 * only (Windows builds use the C++ twins).
 *
 *   void quarnel_encrypt_lanes_x86(const CipherState* s, uint8_t* p, size_t groups);
 *   void quarnel_decrypt_lanes_x86(const CipherState* s, uint8_t* p, size_t groups);
 *   void quarnel_decrypt_chained_lanes_x86(const CipherState* s, uint8_t* p, size_t groups,
 *                                          TCipherBlock* chain);
 *
 * `groups` counts groups of five blocks; the caller runs the rest.
 *
 * No block waits for another here, so the rounds of five blocks overlap
 * and what counts is the work per block and round: four byte extractions,
 * three combining steps, the XOR of the P word and the XOR of F. The word
 * is copied into %edx, where %dh is its second byte and, after one shift
 * by 16, %dl and %dh its third and fourth: four zero extensions and one
 * shift for the four bytes. Ten halves, the state, the buffer pointer and
 * the three scratch registers use all fifteen. Five lanes: four leave the
 * units idle behind a round's latency; six do not fit in the registers.
 */

#include "kernel_frame_x86.inc"

#define PTR %r15

/* y ^= P word i ^ F(x); %eax, %ecx and %edx are scratch. */
.macro ROUND x, xl, y, i
  movl \x, %edx
  movzbl \xl, %eax
  movzbl %dh, %ecx
  movl S1(STATE, %rax, 4), %eax
  addl S2(STATE, %rcx, 4), %eax
  shrl $16, %edx
  movzbl %dl, %ecx
  xorl S3(STATE, %rcx, 4), %eax
  movzbl %dh, %ecx
  addl S4(STATE, %rcx, 4), %eax
  xorl P(\i)(STATE), \y
  xorl %eax, \y
.endm

/* One round in all five lanes: F of the left halves into the right ones
 * (from_right = 0) or the other way round. */
.macro STEP from_right, i
.if \from_right
  ROUND %esi, %sil, %ebx, \i
  ROUND %r8d, %r8b, %ebp, \i
  ROUND %r10d, %r10b, %r9d, \i
  ROUND %r12d, %r12b, %r11d, \i
  ROUND %r14d, %r14b, %r13d, \i
.else
  ROUND %ebx, %bl, %esi, \i
  ROUND %ebp, %bpl, %r8d, \i
  ROUND %r9d, %r9b, %r10d, \i
  ROUND %r11d, %r11b, %r12d, \i
  ROUND %r13d, %r13b, %r14d, \i
.endif
.endm

/* Loads the five blocks at PTR into the halves. */
.macro LOAD_LANES
  movl 0(PTR), %ebx
  movl 4(PTR), %esi
  movl 8(PTR), %ebp
  movl 12(PTR), %r8d
  movl 16(PTR), %r9d
  movl 20(PTR), %r10d
  movl 24(PTR), %r11d
  movl 28(PTR), %r12d
  movl 32(PTR), %r13d
  movl 36(PTR), %r14d
.endm

/* XORs P word i into every left half. */
.macro WHITEN_LEFT i
  xorl P(\i)(STATE), %ebx
  xorl P(\i)(STATE), %ebp
  xorl P(\i)(STATE), %r9d
  xorl P(\i)(STATE), %r11d
  xorl P(\i)(STATE), %r13d
.endm

/* XORs P word i into every right half. */
.macro WHITEN_RIGHT i
  xorl P(\i)(STATE), %esi
  xorl P(\i)(STATE), %r8d
  xorl P(\i)(STATE), %r10d
  xorl P(\i)(STATE), %r12d
  xorl P(\i)(STATE), %r14d
.endm

/* The sixteen rounds and the whitening; the right halves then hold the
 * left halves of the output blocks and the other way round. */
.macro CIPHER_LANES decipher
.if \decipher
  WHITEN_LEFT 17
  STEP 0, 16
  STEP 1, 15
  STEP 0, 14
  STEP 1, 13
  STEP 0, 12
  STEP 1, 11
  STEP 0, 10
  STEP 1, 9
  STEP 0, 8
  STEP 1, 7
  STEP 0, 6
  STEP 1, 5
  STEP 0, 4
  STEP 1, 3
  STEP 0, 2
  STEP 1, 1
  WHITEN_RIGHT 0
.else
  WHITEN_LEFT 0
  STEP 0, 1
  STEP 1, 2
  STEP 0, 3
  STEP 1, 4
  STEP 0, 5
  STEP 1, 6
  STEP 0, 7
  STEP 1, 8
  STEP 0, 9
  STEP 1, 10
  STEP 0, 11
  STEP 1, 12
  STEP 0, 13
  STEP 1, 14
  STEP 0, 15
  STEP 1, 16
  WHITEN_RIGHT 17
.endif
.endm

/* Stores the output blocks at PTR. */
.macro STORE_LANES
  movl %esi, 0(PTR)
  movl %ebx, 4(PTR)
  movl %r8d, 8(PTR)
  movl %ebp, 12(PTR)
  movl %r10d, 16(PTR)
  movl %r9d, 20(PTR)
  movl %r12d, 24(PTR)
  movl %r11d, 28(PTR)
  movl %r14d, 32(PTR)
  movl %r13d, 36(PTR)
.endm

/* Saves the registers the caller keeps and notes where the groups end. */
.macro PROLOGUE
  SAVE_REGISTERS
  movq %rsi, PTR
  leaq (%rdx, %rdx, 4), %rdx
  leaq (%rsi, %rdx, 8), %rdx
  movq %rdx, SLOT_END(%rsp)
  movq %rcx, SLOT_CHAIN(%rsp)
.endm

/* The plain-mode kernels: each group in place. */
.macro PLAIN_KERNEL name, decipher
  .globl \name
  .hidden \name
  .type \name, @function
  .p2align 5
\name:
  .cfi_startproc
  testq %rdx, %rdx
  jz 2f
  PROLOGUE
  .p2align 5
1:
  LOAD_LANES
  CIPHER_LANES \decipher
  STORE_LANES
  addq $40, PTR
  cmpq SLOT_END(%rsp), PTR
  jb 1b
  RESTORE_REGISTERS
2:
  ret
  .cfi_endproc
  .size \name, .-\name
.endm

  .text
  PLAIN_KERNEL quarnel_encrypt_lanes_x86, 0
  PLAIN_KERNEL quarnel_decrypt_lanes_x86, 1

/* Chained decryption: each plain block is its deciphered block XOR the
 * cipher block before it. The output goes in from the group's last block
 * to its first, so that each block's predecessor is still cipher text when
 * it is read; the group's last cipher block is taken first, as the
 * chaining value for the next group. */
  .globl quarnel_decrypt_chained_lanes_x86
  .hidden quarnel_decrypt_chained_lanes_x86
  .type quarnel_decrypt_chained_lanes_x86, @function
  .p2align 5
quarnel_decrypt_chained_lanes_x86:
  .cfi_startproc
  testq %rdx, %rdx
  jz 2f
  PROLOGUE
  .p2align 5
1:
  LOAD_LANES
  CIPHER_LANES 1
  movq SLOT_CHAIN(%rsp), %rax
  movl 32(PTR), %ecx
  movl 36(PTR), %edx
  xorl 24(PTR), %r14d
  xorl 28(PTR), %r13d
  movl %r14d, 32(PTR)
  movl %r13d, 36(PTR)
  xorl 16(PTR), %r12d
  xorl 20(PTR), %r11d
  movl %r12d, 24(PTR)
  movl %r11d, 28(PTR)
  xorl 8(PTR), %r10d
  xorl 12(PTR), %r9d
  movl %r10d, 16(PTR)
  movl %r9d, 20(PTR)
  xorl 0(PTR), %r8d
  xorl 4(PTR), %ebp
  movl %r8d, 8(PTR)
  movl %ebp, 12(PTR)
  xorl (%rax), %esi
  xorl 4(%rax), %ebx
  movl %esi, (PTR)
  movl %ebx, 4(PTR)
  movl %ecx, (%rax)
  movl %edx, 4(%rax)
  addq $40, PTR
  cmpq SLOT_END(%rsp), PTR
  jb 1b
  RESTORE_REGISTERS
2:
  ret
  .cfi_endproc
  .size quarnel_decrypt_chained_lanes_x86, .-quarnel_decrypt_chained_lanes_x86

  .section .note.GNU-stack, "", @progbits
