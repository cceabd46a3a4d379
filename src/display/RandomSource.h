#pragma once
#include <cstdint>
#include <random>

namespace qs {

// The program's random generator as the display pipeline sees it: placements, background colours
// and styles. Injected so that a seed fixes every draw (quillcrate render --seed, tests).
class RandomSource {
public:
    virtual ~RandomSource() = default;
    // A uniform integer in 0 .. n - 1; 0 when n <= 0.
    virtual int Random(int n) = 0;
};

// Mersenne twister behind RandomSource; the same seed gives the same draws on every platform
// (the distribution is computed here, not by the library's unspecified uniform_int_distribution).
class SeededRandom final : public RandomSource {
public:
    explicit SeededRandom(uint64_t seed) : engine_(seed) {}
    int Random(int n) override;

private:
    std::mt19937_64 engine_;
};

}  // namespace qs
