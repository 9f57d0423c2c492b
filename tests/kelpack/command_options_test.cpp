// The arguments of the reading commands: -p before the archive, "--" and the
// operand count.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_options.h"

namespace {

using kelpack::CommandArgs;
using kelpack::parseCommandArgs;

// Flat copy of one call's outcome. Its strings and vector are its own, so a case can still compare
// them after the argument words and the CommandArgs inside parse() are gone.
struct Parsed {
    bool ok;
    std::string error;
    bool askPassword;
    std::string password;
    std::vector<std::string> operands;
};

Parsed parse(std::vector<std::string> words, bool acceptPassword, kelpack::OperandCount count)
{
    // The pointers lead into the strings of `words`, which parse() owns as a by-value parameter,
    // so they stay valid until it returns. The loop must bind by reference: pointers into a
    // per-pass copy would dangle. No program name goes in front, so argv[0] is already the first
    // argument.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    CommandArgs args;
    Parsed result;
    result.ok = parseCommandArgs(static_cast<int>(argv.size()), argv.data(), acceptPassword, count,
                                 args, result.error);
    // Copied whatever `ok` says. After a refusal only `ok` and `error` are checked by the tests
    // here.
    result.askPassword = args.askPassword;
    result.password = args.password;
    result.operands = args.operands;
    return result;
}

TEST(CommandOptions, TakesThePasswordAndTheOperands)
{
    const struct {
        std::vector<std::string> words;
        bool askPassword;
        const char* password;
        std::vector<std::string> operands;
    } cases[] = {
        {{"a.rar"}, false, "", {"a.rar"}},
        {{"-psecret", "a.rar"}, false, "secret", {"a.rar"}},
        {{"-p", "a.rar", "out"}, true, "", {"a.rar", "out"}},
        {{"--", "-p", "out"}, false, "", {"-p", "out"}},  // "--" ends the options
        {{"-", "out"}, false, "", {"-", "out"}},          // a lone '-' is an operand
        // Options end at the archive: what follows is an operand.
        {{"a.rar", "-px"}, false, "", {"a.rar", "-px"}},
        {{"-pkey", "a.rar", "-x"}, false, "key", {"a.rar", "-x"}},
    };
    for (const auto& c : cases) {
        // {1, 2} lets one or two operands through: "a.rar" and "a.rar out" pass, while the refusal
        // test below expects none to be "too few" and three to be "too many".
        const Parsed parsed = parse(c.words, true, {1, 2});
        ASSERT_TRUE(parsed.ok) << c.words[0] << ": " << parsed.error;
        EXPECT_EQ(parsed.askPassword, c.askPassword) << c.words[0];
        EXPECT_EQ(parsed.password, c.password) << c.words[0];
        EXPECT_EQ(parsed.operands, c.operands) << c.words[0];
    }
}

TEST(CommandOptions, RefusesWhatTheCommandDoesNotTake)
{
    const struct {
        std::vector<std::string> words;
        bool acceptPassword;
        const char* errorMentions;
    } cases[] = {
        {{}, true, "too few"},
        {{"a.rar", "out", "more"}, true, "too many"},
        {{"-x", "a.rar"}, true, "unknown option -x"},
        {{"-psecret", "a.rar"}, false, "unknown option -p"},
        {{"-pone", "-ptwo", "a.rar"}, true, "more than once"},
        {{"-p" + std::string(255, 'k'), "a.rar"}, true, "longer than 254"},
    };
    for (const auto& c : cases) {
        const Parsed parsed = parse(c.words, c.acceptPassword, {1, 2});
        // No c.words[0] in the message here, because the first case has no words at all.
        EXPECT_FALSE(parsed.ok);
        EXPECT_NE(parsed.error.find(c.errorMentions), std::string::npos) << parsed.error;
        // The complaint never repeats a password.
        EXPECT_EQ(parsed.error.find("secret"), std::string::npos) << parsed.error;
        // Stands for the password of 255 letters k, one above the 254 that the message names. A
        // complaint that quoted even a piece of it would contain three in a row.
        EXPECT_EQ(parsed.error.find("kkk"), std::string::npos) << parsed.error;
    }
}

}  // namespace
