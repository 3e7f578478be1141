// The README's troubleshooting and the manual's DIAGNOSTICS list every
// message morvane prints on standard error. This test reads the sources and
// the two pages and holds them to each other: every message the code can
// print is listed, and every message listed is one the code can print.
//
// A message in the code is the text of a PrintErr format, of a PrintUsage
// reason, of a constant printed through "%s", or of a string built in a
// variable named message or caveat_ (the reasons of the usage text, a host's
// caveat), and a keyboard host's reason why it cannot be had, which joins
// "no keyboard host available: ": a string built in whyNot or reason, returned
// as reason plus more, or handed to AddReason. Its runtime parts (a %s, an expression) split it into fragments.
// Each must be listed. A listed message must be made of the code's strings:
// the notes a terminal gets, built elsewhere, may be listed too.
// On the pages a listed message writes "..." for a runtime part. Fragments
// are compared without the punctuation at their ends, and fragments shorter
// than three letters (" ms", "'") are not compared.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace morvane {
namespace {

#if defined(_WIN32)
constexpr bool kSourceTreeReachable = false;  // the Unix path of the sources is not reachable under Wine
#else
constexpr bool kSourceTreeReachable = true;
#endif

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// A C++ string literal's text, escapes undone.
std::string Unescaped(const std::string& literal) {
  std::string text;
  for (size_t i = 0; i < literal.size(); ++i) {
    if (literal[i] != '\\' || i + 1 == literal.size()) {
      text += literal[i];
      continue;
    }
    const char next = literal[++i];
    text += next == 'n' ? '\n' : next == 't' ? '\t' : next;
  }
  return text;
}

// Without blanks and punctuation at either end: "'; did you mean '" gives
// "did you mean".
std::string Core(const std::string& fragment) {
  const auto isWordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  const auto first = std::find_if(fragment.begin(), fragment.end(), isWordChar);
  const auto last = std::find_if(fragment.rbegin(), fragment.rend(), isWordChar).base();
  return first < last ? std::string(first, last) : std::string();
}

bool Compared(const std::string& core) {
  return std::count_if(core.begin(), core.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }) >=
         3;
}

// The literal runs of an expression: string literals joined by nothing but
// "+" and blanks form one run; anything else between them splits runs.
std::vector<std::string> LiteralRuns(const std::string& expression) {
  static const std::regex kLiteral(R"re("((?:[^"\\]|\\.)*)")re");
  std::vector<std::string> runs;
  std::string run;
  size_t end = 0;
  bool open = false;
  for (auto it = std::sregex_iterator(expression.begin(), expression.end(), kLiteral); it != std::sregex_iterator();
       ++it) {
    const std::string between = expression.substr(end, static_cast<size_t>(it->position()) - end);
    const bool joined = open && between.find_first_not_of(" \t\n+") == std::string::npos;
    if (!joined && open) {
      runs.push_back(run);
      run.clear();
    }
    run += Unescaped((*it)[1].str());
    open = true;
    end = static_cast<size_t>(it->position() + it->length());
  }
  if (open) runs.push_back(run);
  return runs;
}

// A printf format's fragments between its conversions.
std::vector<std::string> FormatFragments(const std::string& format) {
  static const std::regex kConversion(R"(%[-+ #0-9.]*(?:hh|h|ll|l|z)?[diouxXcsp])");
  std::vector<std::string> fragments;
  std::sregex_token_iterator it(format.begin(), format.end(), kConversion, -1);
  for (; it != std::sregex_token_iterator(); ++it) fragments.push_back(*it);
  return fragments;
}

struct CodeMessage {
  std::string where;                   // file name
  std::vector<std::string> fragments;  // as they stand in the code
};

// A statement's rest up to its semicolon, string literals whole.
constexpr const char* kStatementRest = R"re(((?:"(?:[^"\\]|\\.)*"|[^;"])*);)re";

// The sources of morvane, the tests apart, in a fixed order.
std::vector<std::filesystem::path> SourceFiles() {
  std::vector<std::filesystem::path> files;
  for (const char* folder : {"app", "base", "device", "keycheck", "ledlink", "platform"}) {
    const std::filesystem::path root = std::filesystem::path(MORVANE_SOURCE_DIR) / folder;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      const std::string name = entry.path().filename().string();
      const bool source = name.ends_with(".cc") || name.ends_with(".h");
      if (source && name.find("_test") == std::string::npos) files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The text of every string constant kName = "..."; of the sources: a "%s"
// format may print one.
std::map<std::string, std::string> Constants(const std::vector<std::string>& texts) {
  static const std::regex kConstant(R"re(\b(k[A-Z]\w*)\s*=\s*((?:"(?:[^"\\]|\\.)*"\s*)+);)re");
  std::map<std::string, std::string> constants;
  for (const std::string& text : texts) {
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kConstant); it != std::sregex_iterator(); ++it) {
      const std::vector<std::string> runs = LiteralRuns((*it)[2].str());
      if (!runs.empty()) constants[(*it)[1].str()] = runs.front();
    }
  }
  return constants;
}

// The messages of one source file's PrintErr calls. A "%s" format prints a
// constant, or a string built elsewhere (a caveat), which kBuilt finds.
void AddPrintErrMessages(const std::string& text, const std::string& where,
                         const std::map<std::string, std::string>& constants, std::vector<CodeMessage>& messages) {
  static const std::regex kPrintErr(std::string(R"re(PrintErr\(\s*[^,;]+,\s*((?:"(?:[^"\\]|\\.)*"\s*)+))re") +
                                    kStatementRest);
  static const std::regex kName(R"(\b(k[A-Z]\w*)\b)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kPrintErr); it != std::sregex_iterator(); ++it) {
    const std::string format = LiteralRuns((*it)[1].str()).front();
    if (format != "%s" && format != "%s\n") {
      messages.push_back({where, FormatFragments(format)});
      continue;
    }
    std::smatch name;
    const std::string arguments = (*it)[2].str();
    if (!std::regex_search(arguments, name, kName)) continue;
    const auto constant = constants.find(name[1].str());
    if (constant != constants.end()) messages.push_back({where, FormatFragments(constant->second)});
  }
}

// Every message of the sources of morvane.
std::vector<CodeMessage> CodeMessages() {
  static const std::regex kUsage(R"re(PrintUsage\(\s*"((?:[^"\\]|\\.)*)")re");
  static const std::regex kBuilt(
      std::string(R"re(\b(?:(?:message|caveat_|whyNot|reason)\s*\+?=|return reason\b|AddReason\())re") +
      kStatementRest);
  const std::vector<std::filesystem::path> files = SourceFiles();
  std::vector<std::string> texts;
  texts.reserve(files.size());
  for (const auto& path : files) texts.push_back(ReadFile(path));
  const std::map<std::string, std::string> constants = Constants(texts);
  std::vector<CodeMessage> messages;
  for (size_t f = 0; f < files.size(); ++f) {
    std::string& text = texts[f];
    const std::string where = files[f].filename().string();
    // The usage text itself follows its reason; it is no message.
    const size_t usage = text.find("\nvoid PrintUsage(");
    if (usage != std::string::npos) text.erase(usage, text.find("\n}\n", usage) - usage);
    AddPrintErrMessages(text, where, constants, messages);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kUsage); it != std::sregex_iterator(); ++it) {
      messages.push_back({where, {Unescaped((*it)[1].str())}});
    }
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kBuilt); it != std::sregex_iterator(); ++it) {
      const std::vector<std::string> runs = LiteralRuns((*it)[1].str());
      if (!runs.empty()) messages.push_back({where, runs});
    }
  }
  return messages;
}

// The messages a page lists, "..." for a runtime part.
std::vector<std::string> ReadmeMessages(const std::string& readme) {
  const size_t from = readme.find("\n## Troubleshooting\n");
  const size_t to = readme.find("\n## ", from + 1);
  std::vector<std::string> listed;
  if (from == std::string::npos) return listed;
  std::istringstream lines(readme.substr(from, to - from));
  std::string line;
  static const std::regex kSpan("`([^`]+)`");
  while (std::getline(lines, line)) {
    if (line.rfind("- `", 0) != 0) continue;
    // The messages of an entry are the code spans before its explanation,
    // which may go on over the entry's next lines.
    std::string next;
    while (line.find("`:") == std::string::npos && std::getline(lines, next)) {
      line += " " + next.substr(next.find_first_not_of(' ') == std::string::npos ? 0 : next.find_first_not_of(' '));
    }
    const std::string term = line.substr(0, line.find("`:") + 1);
    for (auto it = std::sregex_iterator(term.begin(), term.end(), kSpan); it != std::sregex_iterator(); ++it) {
      listed.push_back((*it)[1].str());
    }
  }
  return listed;
}

std::string ManText(std::string line) {
  static const struct {
    const char* escape;
    const char* text;
  } kEscapes[] = {{"\\-", "-"}, {"\\(aq", "'"}, {"\\(dq", "\""}, {"\\e", "\\"}, {"\\&", ""}};
  for (const auto& escape : kEscapes) {
    for (size_t at = line.find(escape.escape); at != std::string::npos; at = line.find(escape.escape, at)) {
      line.replace(at, std::string(escape.escape).size(), escape.text);
      at += std::string(escape.text).size();
    }
  }
  return line;
}

std::vector<std::string> ManualMessages(const std::string& page) {
  const size_t from = page.find("\n.SH DIAGNOSTICS\n");
  const size_t to = page.find("\n.SH ", from + 1);
  std::vector<std::string> listed;
  if (from == std::string::npos) return listed;
  std::istringstream lines(page.substr(from, to - from));
  std::string line;
  bool tag = false;
  while (std::getline(lines, line)) {
    if (line == ".TP" || line == ".TQ") {
      tag = true;
      continue;
    }
    if (tag && line.rfind(".B \"", 0) == 0 && line.size() > 5 && line.back() == '"') {
      listed.push_back(ManText(line.substr(4, line.size() - 5)));
    }
    tag = false;
  }
  return listed;
}

std::vector<std::string> ListedFragments(const std::string& message) {
  std::vector<std::string> fragments;
  size_t start = 0;
  for (size_t at = message.find("..."); at != std::string::npos; at = message.find("...", start)) {
    fragments.push_back(message.substr(start, at - start));
    start = at + 3;
  }
  fragments.push_back(message.substr(start));
  return fragments;
}

void CheckPage(const std::string& page, const std::vector<std::string>& listed) {
  ASSERT_GE(listed.size(), 8U) << page << " lists too few messages: its section was not found";
  const std::vector<CodeMessage> messages = CodeMessages();
  ASSERT_GE(messages.size(), 8U) << "the sources' messages were not found";
  std::string allListed;
  for (const std::string& message : listed) allListed += message + "\n";
  for (const CodeMessage& message : messages) {
    for (const std::string& fragment : message.fragments) {
      const std::string core = Core(fragment);
      if (!Compared(core)) continue;
      EXPECT_NE(allListed.find(core), std::string::npos)
          << page << " does not list the message of " << message.where << " with \"" << core << "\"";
    }
  }
  // A listed message may also be one that the code builds for the terminal
  // elsewhere (the note before the signal): its words are in the code's
  // strings.
  std::string allCode;
  for (const CodeMessage& message : messages) {
    for (const std::string& fragment : message.fragments) allCode += fragment + "\n";
  }
  for (const auto& path : SourceFiles()) {
    for (const std::string& run : LiteralRuns(ReadFile(path))) allCode += run + "\n";
  }
  for (const std::string& message : listed) {
    for (const std::string& fragment : ListedFragments(message)) {
      const std::string core = Core(fragment);
      if (!Compared(core)) continue;
      EXPECT_NE(allCode.find(core), std::string::npos)
          << page << " lists \"" << message << "\", which the code does not print (\"" << core << "\")";
    }
  }
}

TEST(MessagesDocTest, ReadmeTroubleshootingListsEveryMessage) {
  if (!kSourceTreeReachable) GTEST_SKIP() << "no source tree";
  CheckPage("README.md", ReadmeMessages(ReadFile(std::filesystem::path(MORVANE_SOURCE_DIR) / "README.md")));
}

TEST(MessagesDocTest, ManualDiagnosticsListEveryMessage) {
  if (!kSourceTreeReachable) GTEST_SKIP() << "no source tree";
  CheckPage("doc/morvane.1", ManualMessages(ReadFile(std::filesystem::path(MORVANE_SOURCE_DIR) / "doc/morvane.1")));
}

// The fragment rules themselves, on made-up sources and pages.
TEST(MessagesDocTest, Fragments) {
  EXPECT_EQ(LiteralRuns(R"("unknown key name '" + text + "'")"), (std::vector<std::string>{"unknown key name '", "'"}));
  EXPECT_EQ(LiteralRuns(R"("an hour; the largest " + "for it is " + std::to_string(n) + " ms")"),
            (std::vector<std::string>{"an hour; the largest for it is ", " ms"}));
  EXPECT_EQ(FormatFragments("no keyboard host available: %s\n"),
            (std::vector<std::string>{"no keyboard host available: ", "\n"}));
  EXPECT_EQ(FormatFragments("about %llu s; leave"), (std::vector<std::string>{"about ", " s; leave"}));
  EXPECT_EQ(Core("'; did you mean '"), "did you mean");
  EXPECT_EQ(ListedFragments("a ... b ..."), (std::vector<std::string>{"a ", " b ", ""}));
  EXPECT_EQ(ManualMessages(
                ".TH X 1\n.SH DIAGNOSTICS\n.TP\n.B \"unknown key name \\(aq...\\(aq\"\nWhat it means.\n.SH FILES\n"),
            std::vector<std::string>{"unknown key name '...'"});
  EXPECT_EQ(
      ReadmeMessages("# X\n## Troubleshooting\n\n- `one ...`, `two`: what they mean, `not this`\n- `three`,\n  `four`:"
                     " x, `not this`\n## Next\n- `no`: x\n"),
      (std::vector<std::string>{"one ...", "two", "three", "four"}));
}

}  // namespace
}  // namespace morvane
