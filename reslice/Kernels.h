// Instruction-set copies of the reslices' hot loops, chosen at run time.
#pragma once

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__)) && \
    !defined(_WIN32)
// A second copy of a kernel for processors with AVX2. The kernels use only
// IEEE additions, multiplications, divisions and conversions, which round
// the same in every instruction set, and AVX2 brings no fused multiply-add,
// so both copies give the same bits. Left out on Windows, where GCC does not
// keep the stack aligned for 32-byte spills.
#define MPR_AVX2_KERNELS 1
// A kernel body is inlined into each copy, so that each is compiled for its
// own instruction set.
#define MPR_INLINE_KERNEL inline __attribute__((always_inline))
#define MPR_TARGET_AVX2 __attribute__((target("avx2")))
#else
#define MPR_AVX2_KERNELS 0
#define MPR_INLINE_KERNEL inline
#endif

namespace mpr {

// Which copy of a kernel to run. Every copy gives the same bits; Best takes
// the fastest the processor runs.
enum class eKERNEL { Portable, Avx2, Best };

// True when the AVX2 copy is built and the processor (and its system) runs it.
inline bool CpuRunsAvx2() {
#if MPR_AVX2_KERNELS
  return __builtin_cpu_supports("avx2") != 0;
#else
  return false;
#endif
}

// True when nKernel runs on this build and processor (Portable and Best
// always do).
inline bool KernelAvailable(eKERNEL nKernel) { return nKernel != eKERNEL::Avx2 || CpuRunsAvx2(); }

// Whether a request for nKernel runs the AVX2 copy; otherwise the portable
// one runs.
inline bool UseAvx2(eKERNEL nKernel) { return nKernel != eKERNEL::Portable && CpuRunsAvx2(); }

}  // namespace mpr
