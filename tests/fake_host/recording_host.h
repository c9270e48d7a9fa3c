// A stand-in for the host program in tests: it exports every service routine of the table as fakes
// that record every call (the raw argument words, hidden lengths included) and answer as a
// test scripts them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace fake_host {

// Enough words to see past the longest fixed argument list (DESCRIP's 17).
constexpr int recorded_words = 20;
using Words = std::array<std::int64_t, recorded_words>;

struct Call {
    int slot;
    Words words;  // words[0] is argument 1
};

// Everything the fakes have seen, oldest first.
std::vector<Call>& calls();

// What a fake does besides recording: for example, write through the addresses it is given.
void set_behaviour(int slot, std::function<void(const Words&)> behaviour);
void set_real_result(int slot, float value);
void set_integer_result(int slot, std::int32_t value);
void reset();

template <typename T>
T* pointer(std::int64_t word) {
    return reinterpret_cast<T*>(static_cast<std::intptr_t>(word));
}

}  // namespace fake_host
