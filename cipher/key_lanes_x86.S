/*
 * The refill of a key setting in five lanes: five cipher states side by
 * side, each already loaded with the initial tables and its key words,
 * each refilled by 521 encipherments of its own running block. x86-64
 * base instruction set, System V calling convention, ELF only (Windows
 * builds use the C++ twin).
 *
 *   void quarnel_refill_lanes_x86(CipherState* states);
 *
 * `states` points to five CipherStates one after the other (STRIDE bytes
 * apart). Lane j reads and writes only its own state, at lane offset j *
 * STRIDE folded into every load and store displacement, so one base
 * register reaches all five.
 *
 * One key's refill is a single dependent chain, waiting on each round's
 * loads; five chains keep the units busy instead. A round is the work of
 * the plain-mode block kernel (block_lanes_x86.S): four byte extractions,
 * three combining steps, the XOR of the P word and the XOR of F.
 *
 * The P-array and the boxes are one area of 1042 words, and the refill
 * writes it from its first word to its last, two words per encipherment:
 * one offset, PTR, walks it for every lane. The output of an encipherment
 * is the next one's input with the halves' roles exchanged (its left half
 * ends up in the register set that held the right half), so the loop body
 * is two encipherments, the second with the roles the other way round.
 */

#include "kernel_frame_x86.inc"

#define PTR %r15
#define STRIDE 4168
#define STATE_END 4168

/* y ^= P word i ^ F(x), in the lane at byte offset `off`; %eax, %ecx and
 * %edx are scratch. */
.macro ROUND x, xl, y, i, off
  movl \x, %edx
  movzbl \xl, %eax
  movzbl %dh, %ecx
  movl S1+\off(STATE, %rax, 4), %eax
  addl S2+\off(STATE, %rcx, 4), %eax
  shrl $16, %edx
  movzbl %dl, %ecx
  xorl S3+\off(STATE, %rcx, 4), %eax
  movzbl %dh, %ecx
  addl S4+\off(STATE, %rcx, 4), %eax
  xorl P(\i)+\off(STATE), \y
  xorl %eax, \y
.endm

/* The two sets of halves: set 1 is %ebx, %ebp, %r9d, %r11d, %r13d (lanes 0
 * to 4), set 2 is %esi, %r8d, %r10d, %r12d, %r14d. One round in all five
 * lanes: F of set 1 into set 2 (from_set1 = 1) or the other way round. */
.macro STEP from_set1, i
.if \from_set1
  ROUND %ebx, %bl, %esi, \i, 0
  ROUND %ebp, %bpl, %r8d, \i, STRIDE
  ROUND %r9d, %r9b, %r10d, \i, 2*STRIDE
  ROUND %r11d, %r11b, %r12d, \i, 3*STRIDE
  ROUND %r13d, %r13b, %r14d, \i, 4*STRIDE
.else
  ROUND %esi, %sil, %ebx, \i, 0
  ROUND %r8d, %r8b, %ebp, \i, STRIDE
  ROUND %r10d, %r10b, %r9d, \i, 2*STRIDE
  ROUND %r12d, %r12b, %r11d, \i, 3*STRIDE
  ROUND %r14d, %r14b, %r13d, \i, 4*STRIDE
.endif
.endm

/* XORs P word i into one set of halves. */
.macro WHITEN set1, i
.if \set1
  xorl P(\i)(STATE), %ebx
  xorl P(\i)+STRIDE(STATE), %ebp
  xorl P(\i)+2*STRIDE(STATE), %r9d
  xorl P(\i)+3*STRIDE(STATE), %r11d
  xorl P(\i)+4*STRIDE(STATE), %r13d
.else
  xorl P(\i)(STATE), %esi
  xorl P(\i)+STRIDE(STATE), %r8d
  xorl P(\i)+2*STRIDE(STATE), %r10d
  xorl P(\i)+3*STRIDE(STATE), %r12d
  xorl P(\i)+4*STRIDE(STATE), %r14d
.endif
.endm

/* One encipherment in every lane, the left halves in set 1 (left_set1 = 1)
 * or set 2. Afterwards the other set holds the left halves of the output. */
.macro ENCIPHER left_set1
.if \left_set1
  WHITEN 1, 0
  .irp i, 1, 3, 5, 7, 9, 11, 13, 15
  STEP 1, \i
  STEP 0, \i+1
  .endr
  WHITEN 0, 17
.else
  WHITEN 0, 0
  .irp i, 1, 3, 5, 7, 9, 11, 13, 15
  STEP 0, \i
  STEP 1, \i+1
  .endr
  WHITEN 1, 17
.endif
.endm

/* Stores each lane's output block at PTR in its own state: the left half,
 * then the right half. */
.macro STORE left_set1
.if \left_set1
  movl %ebx, 0(STATE, PTR)
  movl %esi, 4(STATE, PTR)
  movl %ebp, STRIDE(STATE, PTR)
  movl %r8d, STRIDE+4(STATE, PTR)
  movl %r9d, 2*STRIDE(STATE, PTR)
  movl %r10d, 2*STRIDE+4(STATE, PTR)
  movl %r11d, 3*STRIDE(STATE, PTR)
  movl %r12d, 3*STRIDE+4(STATE, PTR)
  movl %r13d, 4*STRIDE(STATE, PTR)
  movl %r14d, 4*STRIDE+4(STATE, PTR)
.else
  movl %esi, 0(STATE, PTR)
  movl %ebx, 4(STATE, PTR)
  movl %r8d, STRIDE(STATE, PTR)
  movl %ebp, STRIDE+4(STATE, PTR)
  movl %r10d, 2*STRIDE(STATE, PTR)
  movl %r9d, 2*STRIDE+4(STATE, PTR)
  movl %r12d, 3*STRIDE(STATE, PTR)
  movl %r11d, 3*STRIDE+4(STATE, PTR)
  movl %r14d, 4*STRIDE(STATE, PTR)
  movl %r13d, 4*STRIDE+4(STATE, PTR)
.endif
.endm

  .text
  .globl quarnel_refill_lanes_x86
  .hidden quarnel_refill_lanes_x86
  .type quarnel_refill_lanes_x86, @function
  .p2align 5
quarnel_refill_lanes_x86:
  .cfi_startproc
  SAVE_REGISTERS
  /* Every running block starts at zero, its left half in set 1. */
  xorl %ebx, %ebx
  xorl %esi, %esi
  xorl %ebp, %ebp
  xorl %r8d, %r8d
  xorl %r9d, %r9d
  xorl %r10d, %r10d
  xorl %r11d, %r11d
  xorl %r12d, %r12d
  xorl %r13d, %r13d
  xorl %r14d, %r14d
  xorl %r15d, %r15d
  .p2align 5
1:
  /* Left halves in set 1: the output's left halves land in set 2. */
  ENCIPHER 1
  STORE 0
  addq $8, PTR
  cmpq $STATE_END, PTR
  je 2f
  /* And back: the output's left halves land in set 1. */
  ENCIPHER 0
  STORE 1
  addq $8, PTR
  cmpq $STATE_END, PTR
  jne 1b
2:
  RESTORE_REGISTERS
  ret
  .cfi_endproc
  .size quarnel_refill_lanes_x86, .-quarnel_refill_lanes_x86

  .section .note.GNU-stack, "", @progbits
