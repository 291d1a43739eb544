#pragma once

// Four floats processed side by side: the reverb runs its four lines and its modulators'
// phases through such steps, and the tape loop its heads, its sums and its two feedback
// paths; the block peaks and the fast sines take four samples at a time. Two
// implementations with the same arithmetic lane by lane (IEEE single precision, no fused
// operations, the same choice on NaN in every comparison), so they give the same results
// bit for bit:
//   FourLanesScalar - plain C++ on four floats, every platform;
//   FourLanesSse    - SSE2 (the x86-64 baseline), chosen at compile time where available.
// FourLanes names the one the engine uses (define VANTRELLE_SCALAR_LANES to use the
// plain one everywhere).

#include <cstdint>
#include <cstring>

#if (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)) \
    && ! defined(VANTRELLE_SCALAR_LANES)
#include <emmintrin.h>
#define VANTRELLE_FOUR_LANES_SSE2 1
#else
#define VANTRELLE_FOUR_LANES_SSE2 0
#endif

struct FourLanesScalar
{
    float v[4];

    static FourLanesScalar load (const float* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }
    static FourLanesScalar fill (float x) noexcept { return { { x, x, x, x } }; }
    void store (float* p) const noexcept
    {
        for (int k = 0; k < 4; ++k)
            p[k] = v[k];
    }

    static FourLanesScalar set (float a, float b, float c, float d) noexcept { return { { a, b, c, d } }; }

    /** Lane k. */
    template <int k>
    float lane() const noexcept
    {
        return v[k];
    }
    /** Lane k in every lane. */
    template <int k>
    FourLanesScalar broadcast() const noexcept
    {
        return fill (v[k]);
    }
    /** Lanes 2, 3, 2, 3. */
    FourLanesScalar upperPair() const noexcept { return { { v[2], v[3], v[2], v[3] } }; }
    /** Lanes 1, 0, 3, 2. */
    FourLanesScalar swapNeighbours() const noexcept { return { { v[1], v[0], v[3], v[2] } }; }
    /** a0, b0, a1, b1. */
    static FourLanesScalar interleaveLow (FourLanesScalar a, FourLanesScalar b) noexcept
    {
        return { { a.v[0], b.v[0], a.v[1], b.v[1] } };
    }
    /** a0, a1, b0, b1. */
    static FourLanesScalar lowPairs (FourLanesScalar a, FourLanesScalar b) noexcept
    {
        return { { a.v[0], a.v[1], b.v[0], b.v[1] } };
    }
    /** a2, a3, b2, b3. */
    static FourLanesScalar highPairs (FourLanesScalar a, FourLanesScalar b) noexcept
    {
        return { { a.v[2], a.v[3], b.v[2], b.v[3] } };
    }
    /** a0, a2, b0, b2. */
    static FourLanesScalar evenLanes (FourLanesScalar a, FourLanesScalar b) noexcept
    {
        return { { a.v[0], a.v[2], b.v[0], b.v[2] } };
    }
    /** a1, a3, b1, b3. */
    static FourLanesScalar oddLanes (FourLanesScalar a, FourLanesScalar b) noexcept
    {
        return { { a.v[1], a.v[3], b.v[1], b.v[3] } };
    }
    /** Rows a, b, c, d become columns: afterwards a holds the old lanes 0, b lanes 1 ... */
    static void transpose (FourLanesScalar& a, FourLanesScalar& b, FourLanesScalar& c, FourLanesScalar& d) noexcept
    {
        const FourLanesScalar r[4] { a, b, c, d };
        for (int k = 0; k < 4; ++k)
        {
            a.v[k] = r[k].v[0];
            b.v[k] = r[k].v[1];
            c.v[k] = r[k].v[2];
            d.v[k] = r[k].v[3];
        }
    }

    /** Two rows a, b become columns in lanes 0 and 1: afterwards a holds (a0, b0), b
        (a1, b1), c (a2, b2), d (a3, b3); lanes 2 and 3 hold what is cheapest on SSE2: a
        and c the next column, b and d their own again. */
    static void transposePair (FourLanesScalar& a, FourLanesScalar& b, FourLanesScalar& c, FourLanesScalar& d) noexcept
    {
        const FourLanesScalar x = a, y = b;
        a = { { x.v[0], y.v[0], x.v[1], y.v[1] } };
        b = { { x.v[1], y.v[1], x.v[1], y.v[1] } };
        c = { { x.v[2], y.v[2], x.v[3], y.v[3] } };
        d = { { x.v[3], y.v[3], x.v[3], y.v[3] } };
    }

    /** a > b ? a : b in every lane (b when either is NaN). */
    static FourLanesScalar maxOf (FourLanesScalar a, FourLanesScalar b) noexcept
    {
        return fromLanes ([&] (int k) { return a.v[k] > b.v[k] ? a.v[k] : b.v[k]; });
    }
    /** a < b ? a : b in every lane (b when either is NaN). */
    static FourLanesScalar minOf (FourLanesScalar a, FourLanesScalar b) noexcept
    {
        return fromLanes ([&] (int k) { return a.v[k] < b.v[k] ? a.v[k] : b.v[k]; });
    }
    /** a > b ? then : otherwise in every lane (otherwise when either is NaN). */
    static FourLanesScalar ifGreater (FourLanesScalar a, FourLanesScalar b, FourLanesScalar then,
                                      FourLanesScalar otherwise) noexcept
    {
        return fromLanes ([&] (int k) { return a.v[k] > b.v[k] ? then.v[k] : otherwise.v[k]; });
    }
    /** x - y where x >= y, else x, in every lane (x when either is NaN). */
    static FourLanesScalar subtractWhereAtLeast (FourLanesScalar x, FourLanesScalar y) noexcept
    {
        return fromLanes ([&] (int k) { return x.v[k] >= y.v[k] ? x.v[k] - y.v[k] : x.v[k]; });
    }
    /** Lane k holds f (k), for k = 0 .. 3. */
    template <typename LaneToValue>
    static FourLanesScalar fromLanes (LaneToValue f) noexcept
    {
        FourLanesScalar r;
        for (int k = 0; k < 4; ++k)
            r.v[k] = f (k);
        return r;
    }
    /** |x|: the sign bit cleared (also of a NaN). */
    FourLanesScalar magnitude() const noexcept
    {
        return withBits ([] (uint32_t bits) { return bits & 0x7fffffffu; });
    }

    /** |x| where x is finite, 0 where it is infinite or NaN (an integer comparison of the
        magnitude's bits, so no floating-point exception is raised). */
    FourLanesScalar finiteMagnitude() const noexcept
    {
        return withBits ([] (uint32_t bits) {
            bits &= 0x7fffffffu;
            return bits < 0x7f800000u ? bits : 0u;
        });
    }
    /** x where it is finite, +0 where it is infinite or NaN. */
    FourLanesScalar finiteOrZero() const noexcept
    {
        return withBits ([] (uint32_t bits) { return (bits & 0x7fffffffu) < 0x7f800000u ? bits : 0u; });
    }

    /** Each lane's bit pattern passed through f. */
    template <typename BitsToBits>
    FourLanesScalar withBits (BitsToBits f) const noexcept
    {
        FourLanesScalar r;
        for (int k = 0; k < 4; ++k)
        {
            uint32_t bits;
            std::memcpy (&bits, &v[k], sizeof bits);
            bits = f (bits);
            std::memcpy (&r.v[k], &bits, sizeof bits);
        }
        return r;
    }
    /** The largest lane, as std::max (std::max (lane 0, lane 1), std::max (lane 2, lane 3)). */
    float largestLane() const noexcept
    {
        const float a = v[0] < v[1] ? v[1] : v[0], b = v[2] < v[3] ? v[3] : v[2];
        return a < b ? b : a;
    }

    /** A read position in samples split into whole samples and a fraction, held to
        4 .. maxPos: below 4 (and NaN) reads 4 samples back, above maxPos (int) maxPos
        back, both with fraction 0. whole = the whole samples, returns the fractions. */
    static FourLanesScalar splitReadPosition (FourLanesScalar pos, FourLanesScalar maxPosLanes, int* whole) noexcept
    {
        FourLanesScalar t;
        for (int k = 0; k < 4; ++k)
        {
            const float p = pos.v[k], maxPos = maxPosLanes.v[k];
            if (! (p >= 4.0f))
            {
                whole[k] = 4;
                t.v[k] = 0.0f;
            }
            else if (p > maxPos)
            {
                whole[k] = (int) maxPos;
                t.v[k] = 0.0f;
            }
            else
            {
                whole[k] = (int) p;
                t.v[k] = p - (float) whole[k];
            }
        }
        return t;
    }

#define VANTRELLE_LANEWISE(op)                                                                 \
    friend FourLanesScalar operator op (FourLanesScalar a, FourLanesScalar b) noexcept         \
    {                                                                                          \
        return { { a.v[0] op b.v[0], a.v[1] op b.v[1], a.v[2] op b.v[2], a.v[3] op b.v[3] } }; \
    }
    VANTRELLE_LANEWISE (+)
    VANTRELLE_LANEWISE (-)
    VANTRELLE_LANEWISE (*)
    VANTRELLE_LANEWISE (/)
#undef VANTRELLE_LANEWISE

    /** x held to 0..hi, with 0 for NaN. */
    static FourLanesScalar clampDelay (FourLanesScalar x, FourLanesScalar hi) noexcept
    {
        return fromLanes ([&] (int k) {
            const float a = x.v[k] > 0.0f ? x.v[k] : 0.0f;
            return a < hi.v[k] ? a : hi.v[k];
        });
    }

    /** For x >= 0: whole = the integer part, returns the fraction x - whole. */
    static FourLanesScalar split (FourLanesScalar x, int* whole) noexcept
    {
        FourLanesScalar r;
        for (int k = 0; k < 4; ++k)
        {
            whole[k] = (int) x.v[k];
            r.v[k] = x.v[k] - (float) whole[k];
        }
        return r;
    }

    /** x held to -limit..limit (finite limit); NaN gives limit. */
    static FourLanesScalar clampSymmetric (FourLanesScalar x, float limit) noexcept
    {
        return fromLanes ([&] (int k) {
            const float a = x.v[k] < limit ? x.v[k] : limit;
            return -limit < a ? a : -limit;
        });
    }

    /** x * 2^n for n holding small whole numbers (-126..127) in float form. */
    static FourLanesScalar scaleByPowerOfTwo (FourLanesScalar x, FourLanesScalar n) noexcept
    {
        return fromLanes ([&] (int k) {
            // 2^n assembled in the exponent field.
            const int bits = ((int) n.v[k] + 127) << 23;
            float p;
            std::memcpy (&p, &bits, sizeof p);
            return x.v[k] * p;
        });
    }

    /** Reads four lines interleaved in one ring (frame i holds the four lines' samples,
        index & mask picks a frame): lane k is line k at delay[k] samples (0 <= delay <=
        the ring's maximum delay), interpolated exactly as RingDelay::read does it, with
        `slots` the frame a whole delay of 0 reads back to. */
    static FourLanesScalar readInterleaved (const float* data, int mask, int index, int slots,
                                            FourLanesScalar delay) noexcept
    {
        int whole[4];
        const FourLanesScalar frac = split (delay, whole);
        FourLanesScalar v1, v2;
        for (int k = 0; k < 4; ++k)
        {
            const int first = whole[k] == 0 ? slots : whole[k];
            v1.v[k] = data[((index - first) & mask) * 4 + k];
            v2.v[k] = data[((index - whole[k] - 1) & mask) * 4 + k];
        }
        return v1 + frac * (v2 - v1);
    }
};

#if VANTRELLE_FOUR_LANES_SSE2
struct FourLanesSse
{
    __m128 v;

    static FourLanesSse load (const float* p) noexcept { return { _mm_loadu_ps (p) }; }
    static FourLanesSse fill (float x) noexcept { return { _mm_set1_ps (x) }; }
    void store (float* p) const noexcept { _mm_storeu_ps (p, v); }

    static FourLanesSse set (float a, float b, float c, float d) noexcept { return { _mm_setr_ps (a, b, c, d) }; }

    template <int k>
    float lane() const noexcept
    {
        return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (k, k, k, k)));
    }
    template <int k>
    FourLanesSse broadcast() const noexcept
    {
        return { _mm_shuffle_ps (v, v, _MM_SHUFFLE (k, k, k, k)) };
    }
    FourLanesSse upperPair() const noexcept { return { _mm_movehl_ps (v, v) }; }
    FourLanesSse swapNeighbours() const noexcept { return { _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 3, 0, 1)) }; }
    static FourLanesSse interleaveLow (FourLanesSse a, FourLanesSse b) noexcept
    {
        return { _mm_unpacklo_ps (a.v, b.v) };
    }
    static FourLanesSse lowPairs (FourLanesSse a, FourLanesSse b) noexcept { return { _mm_movelh_ps (a.v, b.v) }; }
    static FourLanesSse highPairs (FourLanesSse a, FourLanesSse b) noexcept { return { _mm_movehl_ps (b.v, a.v) }; }
    static FourLanesSse evenLanes (FourLanesSse a, FourLanesSse b) noexcept
    {
        return { _mm_shuffle_ps (a.v, b.v, _MM_SHUFFLE (2, 0, 2, 0)) };
    }
    static FourLanesSse oddLanes (FourLanesSse a, FourLanesSse b) noexcept
    {
        return { _mm_shuffle_ps (a.v, b.v, _MM_SHUFFLE (3, 1, 3, 1)) };
    }
    static void transpose (FourLanesSse& a, FourLanesSse& b, FourLanesSse& c, FourLanesSse& d) noexcept
    {
        _MM_TRANSPOSE4_PS (a.v, b.v, c.v, d.v);
    }

    static void transposePair (FourLanesSse& a, FourLanesSse& b, FourLanesSse& c, FourLanesSse& d) noexcept
    {
        const __m128 low = _mm_unpacklo_ps (a.v, b.v), high = _mm_unpackhi_ps (a.v, b.v);
        a.v = low;
        b.v = _mm_movehl_ps (low, low);
        c.v = high;
        d.v = _mm_movehl_ps (high, high);
    }

    static FourLanesSse maxOf (FourLanesSse a, FourLanesSse b) noexcept { return { _mm_max_ps (a.v, b.v) }; }
    static FourLanesSse minOf (FourLanesSse a, FourLanesSse b) noexcept { return { _mm_min_ps (a.v, b.v) }; }
    static FourLanesSse ifGreater (FourLanesSse a, FourLanesSse b, FourLanesSse then, FourLanesSse otherwise) noexcept
    {
        const __m128 m = _mm_cmpgt_ps (a.v, b.v);
        return { _mm_or_ps (_mm_and_ps (m, then.v), _mm_andnot_ps (m, otherwise.v)) };
    }
    // Where x < y (or either is NaN) the mask is 0 and x - 0 gives x back bit for bit, -0
    // and NaN included.
    static FourLanesSse subtractWhereAtLeast (FourLanesSse x, FourLanesSse y) noexcept
    {
        return { _mm_sub_ps (x.v, _mm_and_ps (_mm_cmpge_ps (x.v, y.v), y.v)) };
    }
    FourLanesSse magnitude() const noexcept
    {
        return { _mm_and_ps (v, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff))) };
    }

    FourLanesSse finiteMagnitude() const noexcept
    {
        const __m128i a = _mm_and_si128 (_mm_castps_si128 (v), _mm_set1_epi32 (0x7fffffff));
        return { _mm_castsi128_ps (_mm_and_si128 (a, _mm_cmplt_epi32 (a, _mm_set1_epi32 (0x7f800000)))) };
    }
    FourLanesSse finiteOrZero() const noexcept
    {
        const __m128i x = _mm_castps_si128 (v);
        const __m128i finite =
            _mm_cmplt_epi32 (_mm_and_si128 (x, _mm_set1_epi32 (0x7fffffff)), _mm_set1_epi32 (0x7f800000));
        return { _mm_castsi128_ps (_mm_and_si128 (x, finite)) };
    }
    float largestLane() const noexcept
    {
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, v);
        const float a = lanes[0] < lanes[1] ? lanes[1] : lanes[0], b = lanes[2] < lanes[3] ? lanes[3] : lanes[2];
        return a < b ? b : a;
    }

    static FourLanesSse splitReadPosition (FourLanesSse pos, FourLanesSse maxPos, int* whole) noexcept
    {
        const __m128 valid = _mm_cmpge_ps (pos.v, _mm_set1_ps (4.0f)); // false for NaN
        const __m128 over = _mm_cmpgt_ps (pos.v, maxPos.v);
        const __m128 inRange = _mm_andnot_ps (over, valid);
        const __m128i w = _mm_cvttps_epi32 (pos.v);
        const __m128 fraction = _mm_sub_ps (pos.v, _mm_cvtepi32_ps (w));
        const __m128i clamped = _mm_or_si128 (_mm_and_si128 (_mm_castps_si128 (over), _mm_cvttps_epi32 (maxPos.v)),
                                              _mm_andnot_si128 (_mm_castps_si128 (over), _mm_set1_epi32 (4)));
        const __m128i useWhole = _mm_castps_si128 (inRange);
        storeLanes (_mm_or_si128 (_mm_and_si128 (useWhole, w), _mm_andnot_si128 (useWhole, clamped)), whole);
        return { _mm_and_ps (inRange, fraction) };
    }

    // The four ints stored one by one from the register. Into a local array the compiler
    // then keeps them in registers; a single 16-byte store would make each one a load
    // that waits for the store to be forwarded (some cycles longer, on the read path of
    // every sample).
    static void storeLanes (__m128i x, int* out) noexcept
    {
        out[0] = _mm_cvtsi128_si32 (x);
        out[1] = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (x, _MM_SHUFFLE (1, 1, 1, 1)));
        out[2] = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (x, _MM_SHUFFLE (2, 2, 2, 2)));
        out[3] = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (x, _MM_SHUFFLE (3, 3, 3, 3)));
    }

    friend FourLanesSse operator+ (FourLanesSse a, FourLanesSse b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    friend FourLanesSse operator- (FourLanesSse a, FourLanesSse b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
    friend FourLanesSse operator* (FourLanesSse a, FourLanesSse b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
    friend FourLanesSse operator/ (FourLanesSse a, FourLanesSse b) noexcept { return { _mm_div_ps (a.v, b.v) }; }

    // maxps/minps return their second operand when the first is NaN or both are equal,
    // which makes them the scalar ternaries above.
    static FourLanesSse clampDelay (FourLanesSse x, FourLanesSse hi) noexcept
    {
        return { _mm_min_ps (_mm_max_ps (x.v, _mm_setzero_ps()), hi.v) };
    }

    static FourLanesSse split (FourLanesSse x, int* whole) noexcept
    {
        const __m128i w = _mm_cvttps_epi32 (x.v);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (whole), w);
        return { _mm_sub_ps (x.v, _mm_cvtepi32_ps (w)) };
    }

    static FourLanesSse clampSymmetric (FourLanesSse x, float limit) noexcept
    {
        // min (x, limit): x when x < limit, else limit (also for NaN); then max with -limit.
        const __m128 a = _mm_min_ps (x.v, _mm_set1_ps (limit));
        return { _mm_max_ps (a, _mm_set1_ps (-limit)) };
    }

    static FourLanesSse scaleByPowerOfTwo (FourLanesSse x, FourLanesSse n) noexcept
    {
        const __m128i e = _mm_slli_epi32 (_mm_add_epi32 (_mm_cvttps_epi32 (n.v), _mm_set1_epi32 (127)), 23);
        return { _mm_mul_ps (x.v, _mm_castsi128_ps (e)) };
    }

    static FourLanesSse readInterleaved (const float* data, int mask, int index, int slots, FourLanesSse delay) noexcept
    {
        const __m128i whole = _mm_cvttps_epi32 (delay.v);
        const __m128 frac = _mm_sub_ps (delay.v, _mm_cvtepi32_ps (whole));
        const __m128i isZero = _mm_cmpeq_epi32 (whole, _mm_setzero_si128());
        const __m128i first =
            _mm_or_si128 (_mm_and_si128 (isZero, _mm_set1_epi32 (slots)), _mm_andnot_si128 (isZero, whole));
        const __m128i at = _mm_set1_epi32 (index), m = _mm_set1_epi32 (mask), lane = _mm_setr_epi32 (0, 1, 2, 3);
        const __m128i i1 = _mm_add_epi32 (_mm_slli_epi32 (_mm_and_si128 (_mm_sub_epi32 (at, first), m), 2), lane);
        const __m128i back2 = _mm_add_epi32 (whole, _mm_set1_epi32 (1));
        const __m128i i2 = _mm_add_epi32 (_mm_slli_epi32 (_mm_and_si128 (_mm_sub_epi32 (at, back2), m), 2), lane);
        alignas (16) int a[4], b[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (a), i1);
        _mm_store_si128 (reinterpret_cast<__m128i*> (b), i2);
        const __m128 v1 = _mm_setr_ps (data[a[0]], data[a[1]], data[a[2]], data[a[3]]);
        const __m128 v2 = _mm_setr_ps (data[b[0]], data[b[1]], data[b[2]], data[b[3]]);
        return { _mm_add_ps (v1, _mm_mul_ps (frac, _mm_sub_ps (v2, v1))) };
    }
};
using FourLanes = FourLanesSse;
#else
using FourLanes = FourLanesScalar;
#endif

/** tanh on every lane, within 3e-7 of the exact value over the whole float range (NaN
    aside): tanh x = 1 - 2 / (e^2x + 1), e^2x as 2^n e^r with |r| <= ln 2 / 2 and e^r by
    its Taylor polynomial to r^7 (remainder below 1.3e-7 relative); |x| is held at 10
    first, where tanh rounds to 1 (it differs by 4e-9). The same operations in the same order on
    either lane type, so both give the same bits. */
template <typename V>
inline V tanhLanes (V x) noexcept
{
    const V t = V::clampSymmetric (x, 10.0f) * V::fill (2.0f);
    const V round = V::fill (12582912.0f); // 1.5 x 2^23: adding and subtracting it rounds to a whole number
    const V n = (t * V::fill (1.44269504f) + round) - round;
    const V r = (t - n * V::fill (0.693145751953125f)) - n * V::fill (1.42860677e-06f);
    V p = V::fill (1.0f / 5040.0f);
    p = p * r + V::fill (1.0f / 720.0f);
    p = p * r + V::fill (1.0f / 120.0f);
    p = p * r + V::fill (1.0f / 24.0f);
    p = p * r + V::fill (1.0f / 6.0f);
    p = p * r + V::fill (0.5f);
    p = p * r + V::fill (1.0f);
    p = p * r + V::fill (1.0f);
    const V e = V::scaleByPowerOfTwo (p, n);
    return V::fill (1.0f) - V::fill (2.0f) / (e + V::fill (1.0f));
}
