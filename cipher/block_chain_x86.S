/*
 * Chained encryption as one dependent chain, x86-64 base instruction set,
 * System V calling convention, ELF only (Windows builds use the C++ twin).
 *
 *   void quarnel_encrypt_chained_x86(const CipherState* s, uint8_t* p,
 *                                    size_t blocks, TCipherBlock* chain);
 *
 * Each block waits for the cipher block before it, so what counts is the
 * latency of a round. The sixteen rounds are unrolled, the P words are
 * memory operands XORed in off the chain (no copy of the P-array, no
 * register held for it), and the box offsets are load displacements.
 *
 * A round's result, y ^ P ^ F, is needed first as the byte indices of the
 * next round. Taking them from the finished word costs the XOR and then a
 * zero extension; here the bytes of y ^ P, ready long before, are zero
 * extended early, and the bytes of F are XORed into them as single bytes
 * (F's second byte from %ah), so each index is ready one step after F;
 * the fourth byte, needed last, comes from the finished word. That leaves
 * one load and four one-cycle steps on a round's path, one step fewer than
 * taking every index from the finished word.
 *
 * The halves live in %ebx and %edx, whose second bytes are addressable;
 * F collects in %eax; the indices of the next round's word are %r8, %rcx,
 * %r9 and %r11.
 *
 * A block's cipher left half is final one round before its right half, so
 * the next block's first round runs beside this block's last one.
 */

#include "kernel_frame_x86.inc"

/* The four indices of the word in `x` (x is %ebx or %edx), from the word itself. */
.macro INDICES x, xl, xh
  movzbl \xl, %r8d
  movzbl \xh, %ecx
  movl \x, %r9d
  shrl $16, %r9d
  movzbl %r9b, %r9d
  movl \x, %r11d
  shrl $24, %r11d
.endm

/* y ^= P word k ^ F(the word whose indices are %r8, %rcx, %r9, %r11), and
 * the indices of the new y for the next round. */
.macro ROUND y, yl, yh, k
  movl S1(STATE, %r8, 4), %eax
  addl S2(STATE, %rcx, 4), %eax
  xorl S3(STATE, %r9, 4), %eax
  addl S4(STATE, %r11, 4), %eax
  xorl P(\k)(STATE), \y
  movzbl \yl, %r8d
  movzbl \yh, %ecx
  movl \y, %r9d
  shrl $16, %r9d
  movzbl %r9b, %r9d
  movl %eax, %r10d
  shrl $16, %r10d
  xorb %al, %r8b
  xorb %ah, %cl
  xorb %r10b, %r9b
  xorl %eax, \y
  movl \y, %r11d
  shrl $24, %r11d
.endm

  .text
  .globl quarnel_encrypt_chained_x86
  .hidden quarnel_encrypt_chained_x86
  .type quarnel_encrypt_chained_x86, @function
  .p2align 5
quarnel_encrypt_chained_x86:
  .cfi_startproc
  testq %rdx, %rdx
  jz .Lempty
  SAVE_REGISTERS
  leaq (%rsi, %rdx, 8), %rax
  subq $8, %rax
  movq %rax, SLOT_END(%rsp)    /* the last block */
  movq %rcx, SLOT_CHAIN(%rsp)

  /* The first block: the chaining value XOR the plain block, the left
   * half whitened with P0. */
  movl (%rcx), %ebx
  movl 4(%rcx), %edx
  xorl (%rsi), %ebx
  xorl 4(%rsi), %edx
  xorl P(0)(STATE), %ebx
  INDICES %ebx, %bl, %bh
  ROUND %edx, %dl, %dh, 1

  .p2align 5
.Lround2:
  /* %edx: the word of the next round, its indices ready; %ebx: the other half. */
  ROUND %ebx, %bl, %bh, 2
  ROUND %edx, %dl, %dh, 3
  ROUND %ebx, %bl, %bh, 4
  ROUND %edx, %dl, %dh, 5
  ROUND %ebx, %bl, %bh, 6
  ROUND %edx, %dl, %dh, 7
  ROUND %ebx, %bl, %bh, 8
  ROUND %edx, %dl, %dh, 9
  ROUND %ebx, %bl, %bh, 10
  ROUND %edx, %dl, %dh, 11
  ROUND %ebx, %bl, %bh, 12
  ROUND %edx, %dl, %dh, 13
  ROUND %ebx, %bl, %bh, 14
  cmpq SLOT_END(%rsp), %rsi
  je .Llast

  /* The next block's plain words: left ^ P0 ^ P17 in %r15d, right ^ P1
   * in %ebp. */
  movl 8(%rsi), %r15d
  movl 12(%rsi), %ebp
  xorl P(0)(STATE), %r15d
  xorl P(17)(STATE), %r15d
  xorl P(1)(STATE), %ebp

  /* Round 15 gives the cipher block's left half ^ P17 in %edx, final a
   * round before the right half. Beside the indices for round 16, it
   * gives those of the next block's first word, the left half ^ plain ^
   * P0 (%r15d), in %r12, %r13, %r14, so that the next block's first round
   * runs beside this block's last. */
  movl S1(STATE, %r8, 4), %eax
  addl S2(STATE, %rcx, 4), %eax
  xorl S3(STATE, %r9, 4), %eax
  addl S4(STATE, %r11, 4), %eax
  xorl P(15)(STATE), %edx
  movzbl %dl, %r8d
  movzbl %dh, %ecx
  movl %edx, %r9d
  shrl $16, %r9d
  movzbl %r9b, %r9d
  xorl %edx, %r15d
  movzbl %r15b, %r12d
  movl %r15d, %r13d
  shrl $8, %r13d
  movzbl %r13b, %r13d
  movl %r15d, %r14d
  shrl $16, %r14d
  movzbl %r14b, %r14d
  movl %eax, %r10d
  shrl $16, %r10d
  movl %eax, %r11d
  shrl $8, %r11d
  xorb %al, %r8b
  xorb %ah, %cl
  xorb %r10b, %r9b
  xorb %al, %r12b
  xorb %r11b, %r13b
  xorb %r10b, %r14b
  xorl %eax, %edx
  xorl %eax, %r15d
  movl %edx, %r11d
  shrl $24, %r11d

  /* Round 16, on a right half that holds the next block's plain right
   * half and P1 already: it comes out as the next block's right half
   * after its first round's P word, with the indices of that word. */
  xorl %ebp, %ebx
  ROUND %ebx, %bl, %bh, 16
  movl %edx, %r10d
  xorl P(17)(STATE), %r10d
  movl %ebx, %eax
  xorl %ebp, %eax
  movl %r10d, (%rsi)
  movl %eax, 4(%rsi)
  addq $8, %rsi

  /* The next block's first round: F of %r15d into the right half. */
  movl %r15d, %r10d
  shrl $24, %r10d
  movl S1(STATE, %r12, 4), %eax
  addl S2(STATE, %r13, 4), %eax
  xorl S3(STATE, %r14, 4), %eax
  addl S4(STATE, %r10, 4), %eax
  movl %eax, %r10d
  shrl $16, %r10d
  xorb %al, %r8b
  xorb %ah, %cl
  xorb %r10b, %r9b
  xorl %eax, %ebx
  movl %ebx, %r11d
  shrl $24, %r11d
  /* Into the places the second round expects. */
  movl %ebx, %edx
  movl %r15d, %ebx
  jmp .Lround2

.Llast:
  ROUND %edx, %dl, %dh, 15
  ROUND %ebx, %bl, %bh, 16
  xorl P(17)(STATE), %edx
  movl %edx, (%rsi)
  movl %ebx, 4(%rsi)
  movq SLOT_CHAIN(%rsp), %rax
  movl %edx, (%rax)
  movl %ebx, 4(%rax)
  RESTORE_REGISTERS
.Lempty:
  ret
  .cfi_endproc
  .size quarnel_encrypt_chained_x86, .-quarnel_encrypt_chained_x86

  .section .note.GNU-stack, "", @progbits
