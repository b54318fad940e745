/*
 * Chained encryption as one dependent chain, x86-64 base instruction set,
 * System V calling convention, ELF only (Windows builds use the C++ twin).
 *
 *   void quarnel_encrypt_chained_x86(const TCipherState* s, uint8_t* p,
 *                                    size_t blocks, TCipherBlock* chain);
 *
 * Each block waits for the cipher block before it, so what counts is the
 * latency of a round: one byte extraction, one box load, the three
 * combining steps and the XOR into the other half, about ten cycles with
 * the five-cycle load of a scaled index. The sixteen rounds are unrolled,
 * the P words are memory operands XORed in off the chain (no copy of the
 * P-array, no register held for it), the box offsets are load
 * displacements, and the second byte comes out of the high-byte register
 * in one instruction.
 *
 * The two halves live in %eax and %ebx, whose second bytes are
 * addressable; they exchange roles every round, so no move is needed
 * between rounds.
 */

#define STATE %rdi
#define P(i) (4 * (i))
#define S1 72
#define S2 (72 + 1024)
#define S3 (72 + 2048)
#define S4 (72 + 3072)

/* y ^= F(x), with P word `i` (if not 0) XORed into y first, off the chain. */
.macro ROUND x, xl, xh, y, i
.if \i
  xorl P(\i)(STATE), \y
.endif
  movzbl \xl, %r8d
  movzbl \xh, %ecx
  movl \x, %r10d
  movl \x, %r11d
  shrl $16, %r10d
  shrl $24, %r11d
  movzbl %r10b, %r10d
  movl S1(STATE, %r8, 4), %r8d
  addl S2(STATE, %rcx, 4), %r8d
  xorl S3(STATE, %r10, 4), %r8d
  addl S4(STATE, %r11, 4), %r8d
  xorl %r8d, \y
.endm

  .text
  .globl quarnel_encrypt_chained_x86
  .type quarnel_encrypt_chained_x86, @function
  .p2align 5
quarnel_encrypt_chained_x86:
  .cfi_startproc
  testq %rdx, %rdx
  jz .Lempty
  pushq %rbx
  .cfi_adjust_cfa_offset 8
  .cfi_rel_offset %rbx, 0
  pushq %r12
  .cfi_adjust_cfa_offset 8
  .cfi_rel_offset %r12, 0
  pushq %r13
  .cfi_adjust_cfa_offset 8
  .cfi_rel_offset %r13, 0
  pushq %r14
  .cfi_adjust_cfa_offset 8
  .cfi_rel_offset %r14, 0
  /* %ecx is an index register below (its encoding reaches the high bytes). */
  movq %rcx, %r13

  /* %r12d: P0 ^ P17, folded into each plain left half off the chain. */
  movl P(0)(STATE), %r12d
  xorl P(17)(STATE), %r12d
  /* The first block's halves: the chaining value XOR the plain block, the
   * left one whitened with P0, the right one with P1 of the first round. */
  movl (%r13), %eax
  movl 4(%r13), %ebx
  xorl P(0)(STATE), %eax
  xorl P(1)(STATE), %ebx
  xorl (%rsi), %eax
  xorl 4(%rsi), %ebx

  .p2align 5
.Lblock:
  /* %eax: left half, whitened; %ebx: right half, P1 in it already. */
  ROUND %eax, %al, %ah, %ebx, 0
  ROUND %ebx, %bl, %bh, %eax, 2
  ROUND %eax, %al, %ah, %ebx, 3
  ROUND %ebx, %bl, %bh, %eax, 4
  ROUND %eax, %al, %ah, %ebx, 5
  ROUND %ebx, %bl, %bh, %eax, 6
  ROUND %eax, %al, %ah, %ebx, 7
  ROUND %ebx, %bl, %bh, %eax, 8
  ROUND %eax, %al, %ah, %ebx, 9
  ROUND %ebx, %bl, %bh, %eax, 10
  ROUND %eax, %al, %ah, %ebx, 11
  ROUND %ebx, %bl, %bh, %eax, 12
  ROUND %eax, %al, %ah, %ebx, 13
  ROUND %ebx, %bl, %bh, %eax, 14
  ROUND %eax, %al, %ah, %ebx, 15
  /* The cipher block's left half, %ebx ^ P17, is final here, a round
   * before the right half: the next block's first round starts from it
   * while the last round of this block runs. The next right half, with P1,
   * goes into %eax before the last round, so that the two rounds' results
   * meet in one XOR. */
  decq %rdx
  jz .Llast
  movl 8(%rsi), %r14d
  movl 12(%rsi), %r9d
  xorl %r12d, %r14d
  xorl P(1)(STATE), %r9d
  xorl %ebx, %r14d
  xorl %r9d, %eax
  ROUND %ebx, %bl, %bh, %eax, 16
  movl %ebx, %r10d
  xorl P(17)(STATE), %r10d
  movl %eax, %r11d
  xorl %r9d, %r11d
  movl %r10d, (%rsi)
  movl %r11d, 4(%rsi)
  /* Next block: left = this left ^ plain ^ P0 (%r14d), right in %eax. */
  movl %eax, %ebx
  movl %r14d, %eax
  addq $8, %rsi
  jmp .Lblock

.Llast:
  ROUND %ebx, %bl, %bh, %eax, 16
  movl %ebx, %r8d
  xorl P(17)(STATE), %r8d
  movl %r8d, (%rsi)
  movl %eax, 4(%rsi)

.Lend:
  movl %r8d, (%r13)
  movl %eax, 4(%r13)
  popq %r14
  .cfi_adjust_cfa_offset -8
  .cfi_restore %r14
  popq %r13
  .cfi_adjust_cfa_offset -8
  .cfi_restore %r13
  popq %r12
  .cfi_adjust_cfa_offset -8
  .cfi_restore %r12
  popq %rbx
  .cfi_adjust_cfa_offset -8
  .cfi_restore %rbx
.Lempty:
  ret
  .cfi_endproc
  .size quarnel_encrypt_chained_x86, .-quarnel_encrypt_chained_x86

  .section .note.GNU-stack, "", @progbits
