// Whether the SSE2 paths are compiled. Every such path has a plain twin that computes the same
// result; configuring with -DREVORI_SIMD=OFF builds the plain ones on x86-64 too, so that the
// tests run them there as they run on every other architecture.
#pragma once

#if defined(__SSE2__) && !defined(REVORI_NO_SIMD)
#define REVORI_HAVE_SSE2 1
#else
#define REVORI_HAVE_SSE2 0
#endif
