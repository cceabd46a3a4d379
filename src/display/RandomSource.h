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
// A copy continues the same sequence: an item prepared ahead draws from a copy, which replaces
// the original at the item's turn when no other draw was made meanwhile (Draws tells).
class SeededRandom final : public RandomSource {
public:
    explicit SeededRandom(uint64_t seed) : engine_(seed) {}
    int Random(int n) override;
    // How many draws were made since the seed.
    uint64_t Draws() const { return draws_; }

private:
    std::mt19937_64 engine_;
    uint64_t draws_ = 0;
};

}  // namespace qs
