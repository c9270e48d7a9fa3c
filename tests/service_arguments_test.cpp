// Every routine of the service routine table, called as user code calls it, checked against
// what the table says of its arguments: each explicit argument's address, each hidden length
// and the result reach the host (or come back to the caller) exactly. The cases come from
// the table's data (service_signatures.h), so a new entry is checked as soon as it is there.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "libraries.h"
#include "recording_host.h"
#include "service_signatures.h"

using fake_host::calls;
using fake_host::word;
using zel::signature::Argument;
using zel::signature::Kind;
using zel::signature::Service;

namespace {

constexpr int words_passed = fake_host::recorded_words;
constexpr char guard = '#';

std::int64_t marker(int position) { return 0x5a5a000000000000 + position * 0x10001; }

bool is_length(const Argument& a) { return a.kind == Kind::length || a.kind == Kind::length32; }

// How long the caller's character variables are, against the lengths the host is told.
enum class Variables { as_told, shorter, longer };
const char* describe(Variables v) {
    return v == Variables::as_told ? "variables as long as told" : v == Variables::shorter ? "shorter variables" : "longer variables";
}

std::int64_t caller_length(const Argument& a, Variables variables) {
    if (a.length < 0) return 11;  // CHARACTER(*): any length reaches the host as it is
    if (variables == Variables::shorter) return a.length / 2;
    return variables == Variables::longer ? a.length + 5 : a.length;
}

// One call of a routine as user code makes it, and what the host saw of it.
struct TableCall {
    const Service& service;
    Variables variables;
    std::vector<const Argument*> explicit_arguments;  // in the host's order
    std::vector<const Argument*> lengths;             // hidden lengths, in the host's order
    std::vector<std::string> storage;                 // each explicit argument's variable, then guards
    std::vector<std::int64_t> caller_lengths;         // of the character arguments, in order
    std::array<std::int64_t, words_passed> words{};   // as user code passes them
    std::string result;                               // a CHARACTER function's result
    std::vector<std::string> seen;                    // what the host read of each character argument
    std::vector<std::int64_t> length_words;           // what the caller passed for each other length

    TableCall(const Service& s, Variables v) : service(s), variables(v) {
        for (int i = 0; i < s.argument_count; ++i) {
            (is_length(s.arguments[i]) ? lengths : explicit_arguments).push_back(&s.arguments[i]);
        }
        for (const Argument* a : explicit_arguments) {
            if (a->kind == Kind::character) lengths.insert(lengths.begin() + character_count(), a);
        }
        storage.resize(explicit_arguments.size());
        seen.resize(explicit_arguments.size());
        for (std::size_t i = 0; i < explicit_arguments.size(); ++i) {
            const Argument& a = *explicit_arguments[i];
            if (a.kind == Kind::character && !a.result) {
                const std::int64_t length = caller_length(a, variables);
                caller_lengths.push_back(length);
                storage[i] = value(i, static_cast<std::size_t>(length)) + std::string(8, guard);
            } else {
                storage[i] = std::string(96, static_cast<char>(i + 1));  // room for any array the host writes
            }
        }
        fill_words();
    }

    std::size_t character_count() const {
        std::size_t n = 0;
        for (const Argument* a : lengths) n += a->kind == Kind::character;
        return n;
    }

    static std::string value(std::size_t argument, std::size_t length) {
        std::string text(length, 'a');
        for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + (argument * 7 + i) % 26);
        return text;
    }

    // The user-callable routine's list: a CHARACTER function's result comes first, as its
    // address and length; then the explicit arguments, the character lengths and the rest.
    void fill_words() {
        for (int i = 0; i < words_passed; ++i) words[i] = marker(i + 1);
        if (service.argument_count == 0) return;  // any list: the markers themselves
        std::size_t w = 0;
        for (std::size_t i = 0; i < explicit_arguments.size(); ++i) {
            if (explicit_arguments[i]->result) {
                result.assign(explicit_arguments[i]->length, guard);
                words[w++] = word(result.data());
                words[w++] = explicit_arguments[i]->length;
            }
        }
        for (std::size_t i = 0; i < explicit_arguments.size(); ++i) {
            if (!explicit_arguments[i]->result) words[w++] = word(storage[i].data());
        }
        std::size_t character = 0;
        for (const Argument* a : lengths) {
            if (a->kind == Kind::character) {
                if (!a->result) words[w++] = caller_lengths[character++];
                continue;
            }
            // A told length is the routine's, whatever the caller passed; any other reaches
            // the host as the caller passed it (as 32 bits where the host takes them).
            const std::int64_t passed = a->length >= 0 ? 99 + 0x100000000 : 0x300000000 + 11 + w;
            length_words.push_back(passed);
            words[w++] = passed;
        }
    }

    std::size_t list_length() const { return explicit_arguments.size() + lengths.size(); }

    // The host reads each character argument it is told of and writes a pattern over it.
    void host_behaviour(const fake_host::Words& w) {
        std::size_t character = 0;
        for (std::size_t i = 0; i < explicit_arguments.size(); ++i) {
            if (explicit_arguments[i]->kind != Kind::character) continue;
            const std::int64_t length = w[explicit_arguments.size() + character++];
            if (length <= 0 || length > 200) continue;
            char* text = fake_host::pointer<char>(w[i]);
            seen[i].assign(text, static_cast<std::size_t>(length));
            if (!explicit_arguments[i]->read_only) std::memset(text, 'A' + static_cast<int>(i), static_cast<std::size_t>(length));
        }
    }
};

class ServiceArguments : public ::testing::Test {
protected:
    void SetUp() override { fake_host::probe_library(); }
    void* routine(int slot) { return fake_host::probe_library().routines.service[slot]; }
};

std::uint32_t bits(float value) {
    std::uint32_t result;
    std::memcpy(&result, &value, sizeof result);
    return result;
}

void check_call(TableCall& call, void* routine, int slot) {
    const Service& s = call.service;
    fake_host::reset();
    fake_host::set_behaviour(slot, [&call](const fake_host::Words& w) { call.host_behaviour(w); });
    std::uint32_t nan_with_payload = 0x7fc00000u | static_cast<std::uint32_t>(slot);
    float real_result;
    std::memcpy(&real_result, &nan_with_payload, sizeof real_result);
    fake_host::set_real_result(slot, real_result);
    fake_host::set_integer_result(slot, -1000 - slot);

    switch (s.result) {
    case zel::signature::Result::real:
        EXPECT_EQ(bits(fake_host::call_words<float>(routine, call.words)), nan_with_payload) << "the REAL result";
        break;
    case zel::signature::Result::integer:
        EXPECT_EQ(fake_host::call_words<std::int32_t>(routine, call.words), -1000 - slot) << "the INTEGER result";
        break;
    case zel::signature::Result::subroutine:
        fake_host::call_words(routine, call.words);
        break;
    }
    ASSERT_EQ(calls().size(), 1u);
    ASSERT_EQ(calls()[0].slot, slot);
    const auto& host = calls()[0].words;

    if (s.argument_count == 0) {  // any list: every word as it was passed
        for (int i = 0; i < words_passed - 2; ++i) EXPECT_EQ(host[i], call.words[i]) << "argument " << i + 1;
        return;
    }
    const std::size_t explicit_count = call.explicit_arguments.size();
    std::size_t character = 0;
    for (std::size_t i = 0; i < explicit_count; ++i) {
        const Argument& a = *call.explicit_arguments[i];
        SCOPED_TRACE("explicit argument " + std::to_string(i + 1));
        const std::string& variable = call.storage[i];
        if (a.kind != Kind::character) {
            EXPECT_EQ(host[i], word(variable.data())) << "its address";
            continue;
        }
        const std::int64_t told = host[explicit_count + character];
        if (a.result) {
            EXPECT_EQ(told, a.length) << "its length";
            EXPECT_EQ(call.result, std::string(static_cast<std::size_t>(a.length), static_cast<char>('A' + i)))
                << "what the host wrote reaches the function's result";
            ++character;
            continue;
        }
        const std::int64_t length = call.caller_lengths[character++];
        const std::size_t own = static_cast<std::size_t>(length);
        if (a.length < 0 || length >= a.length) {
            EXPECT_EQ(host[i], word(variable.data())) << "a variable long enough is handed on itself";
            EXPECT_EQ(told, a.length < 0 ? length : a.length) << "its length";
            if (!a.read_only) {
                EXPECT_EQ(variable.substr(0, static_cast<std::size_t>(told)), std::string(static_cast<std::size_t>(told), static_cast<char>('A' + i)));
            }
        } else {
            EXPECT_EQ(told, a.length) << "its length";
            EXPECT_NE(host[i], word(variable.data())) << "a variable too short reaches the host as a scratch";
            EXPECT_EQ(call.seen[i], TableCall::value(i, own) + std::string(static_cast<std::size_t>(a.length) - own, ' '))
                << "the host reads the value padded with blanks";
            const std::string expected = a.read_only ? TableCall::value(i, own) : std::string(own, static_cast<char>('A' + i));
            EXPECT_EQ(variable.substr(0, own), expected) << (a.read_only ? "nothing is assigned back" : "what the host wrote is assigned back");
        }
        EXPECT_EQ(variable.substr(variable.size() - 8), std::string(8, guard)) << "nothing past the variable is touched";
    }
    for (std::size_t j = character; j < call.lengths.size(); ++j) {
        const Argument& a = *call.lengths[j];
        const std::size_t position = explicit_count + j;
        SCOPED_TRACE("hidden length " + std::to_string(j + 1));
        const std::int64_t expected = a.length >= 0 ? a.length : call.length_words[j - character];
        if (a.kind == Kind::length32) {
            EXPECT_EQ(static_cast<std::int32_t>(host[position]), static_cast<std::int32_t>(expected));
        } else {
            EXPECT_EQ(host[position], expected);
        }
    }
    const std::size_t end = call.list_length();
    if (s.fixed_call) {
        EXPECT_NE(host[end], call.words[end]) << "an argument past the host's list reached the host";
    } else if (s.callable == zel::signature::Callable::pass_through) {
        EXPECT_EQ(host[end], call.words[end]) << "a further argument is handed on as the caller passed it";
    }
}

TEST_F(ServiceArguments, EveryRoutineHandsTheHostWhatTheTableSays) {
    for (int slot = 0; slot < zel::service_count; ++slot) {
        const Service& s = zel::signature::services[slot];
        if (std::strcmp(s.name, s.user_name) != 0) continue;  // LONGNAME: its own test, below
        bool fixed_characters = false;
        for (int i = 0; i < s.argument_count; ++i) {
            fixed_characters |= s.arguments[i].kind == Kind::character && s.arguments[i].length >= 0 && !s.arguments[i].result;
        }
        for (Variables variables : {Variables::as_told, Variables::shorter, Variables::longer}) {
            if (!fixed_characters && variables != Variables::as_told) continue;
            SCOPED_TRACE(std::string(s.name) + ", " + describe(variables));
            TableCall call(s, variables);
            check_call(call, routine(slot), slot);
        }
    }
}

// LONGNAME packs its names for the host: the packed arrays are the library's, the other
// arguments the caller's own.
TEST_F(ServiceArguments, LongnameHandsTheHostItsOtherArgumentsExactly) {
    const int slot = zel::service_LONGNAME_DLL;
    char short_name[8], long_name[80];
    std::int32_t argument = 0, long_length = 0, mode = 0;
    fake_host::reset();
    fake_host::call_words(routine(slot), std::array<std::int64_t, 7>{word(short_name), word(long_name), word(&argument),
                                                                      word(&long_length), word(&mode), 8, 80});
    ASSERT_EQ(calls().size(), 1u);
    const auto& host = calls()[0].words;
    EXPECT_NE(host[0], word(short_name));
    EXPECT_NE(host[1], word(long_name));
    EXPECT_EQ(host[2], word(&argument));
    EXPECT_EQ(host[3], word(&long_length));
    EXPECT_EQ(host[4], word(&mode));
}

}  // namespace
