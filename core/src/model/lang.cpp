/*
 * Converts between display names, stored tokens and loosely written language names through one
 * fixed table. from_token and to_token link what a document stores with what is shown and pass
 * unknown words through unchanged, while resolve always ends at a name from the table by widening
 * its search from exact to prefix to subsequence. Apart from to_token, the look-ups compare
 * squashed text, using a second list of squashed display names that shares the table's row
 * indices. Both lists are built on first use and only read afterwards.
 */
#include "model/lang.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <array>

namespace lang {

namespace {

const std::vector<Row>& table() {
  // Row order decides between several matches, since the first hit is returned: "jav" resolves to
  // Java because its row stands before JavaScript. Tokens and aliases are compared as written with
  // squashed input, so one with a capital, a space, "-" or "_" could not match.
  static const std::vector<Row> rows = {
      {"Plain Text", "plaintext", {"plain", "text", "txt"}},
      {"ABAP", "abap", {}},
      {"Ada", "ada", {}},
      {"Apache", "apache", {}},
      {"Apex", "apex", {}},
      {"Assembly language", "assembly", {"asm"}},
      {"Bash", "bash", {"ash", "csh", "sh", "tcsh", "zsh"}},
      {"C#", "csharp", {"cs"}},
      {"C++", "cpp", {"cc", "hh"}},
      {"C", "c", {"h"}},
      {"CMake", "cmake", {}},
      {"COBOL", "cobol", {}},
      {"CSS", "css", {}},
      {"CoffeeScript", "coffeescript", {"coffee"}},
      {"D", "d", {}},
      {"Dart", "dart", {}},
      {"Delphi", "delphi", {"dfm", "dpr", "pas", "pascal"}},
      {"Diff", "diff", {"patch"}},
      {"Django", "django", {"jinja"}},
      {"Dockerfile", "dockerfile", {"docker"}},
      {"Erlang", "erlang", {"erl"}},
      {"Fortran", "fortran", {"f90", "f95"}},
      {"Gherkin", "gherkin", {}},
      {"Go", "go", {"golang"}},
      {"GraphQL", "graphql", {}},
      {"Groovy", "groovy", {}},
      {"HTML", "html", {}},
      {"HTMLBars", "htmlbars", {}},
      {"HTTP", "http", {"https"}},
      {"Haskell", "haskell", {"hs"}},
      {"JSON", "json", {}},
      {"Java", "java", {"jsp"}},
      {"JavaScript", "javascript", {"js", "jsx"}},
      {"Julia", "julia", {}},
      {"Kotlin", "kotlin", {"kt"}},
      {"LaTeX", "latex", {"math", "tex"}},
      {"Lisp", "lisp", {}},
      {"Lua", "lua", {}},
      {"MATLAB", "matlab", {}},
      {"Makefile", "makefile", {"mak", "mk", "make"}},
      {"Markdown", "markdown", {"md"}},
      {"Nginx", "nginx", {}},
      {"Objective-C", "objectivec", {"oc", "objc", "mm"}},
      {"OpenGL Shading Language", "glsl", {}},
      {"PHP", "php", {}},
      {"Perl", "perl", {"pl", "pm"}},
      {"PowerShell", "powershell", {"ps", "ps1"}},
      {"Prolog", "prolog", {}},
      {"Properties", "properties", {}},
      {"ProtoBuf", "protobuf", {"proto"}},
      {"Python", "python", {"py"}},
      {"R", "r", {}},
      {"Ruby", "ruby", {"rb"}},
      {"Rust", "rust", {"rs"}},
      {"SAS", "sas", {}},
      {"SCSS", "scss", {}},
      {"SQL", "sql", {}},
      {"Scala", "scala", {}},
      {"Scheme", "scheme", {}},
      {"Shell", "shell", {}},
      {"Solidity", "solidity", {"sol"}},
      {"Swift", "swift", {}},
      {"TOML", "toml", {"ini"}},
      {"Thrift", "thrift", {}},
      {"TypeScript", "typescript", {"ts", "tsx"}},
      {"VBScript", "vbscript", {"vbs"}},
      {"VHDL", "vhdl", {}},
      {"Verilog", "verilog", {"v"}},
      {"Visual Basic", "vb", {"visualbasic"}},
      {"XML", "xml", {"svg"}},
      {"YAML", "yaml", {"yml"}},
  };
  return rows;
}

// Squashed display names, computed once.
const std::vector<std::string>& squashed_names() {
  // Entry i belongs to row i of table(); exact and resolve use one index for both.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const Row& r : table()) v.push_back(squash(r.name));
    return v;
  }();
  return names;
}

// Takes the bytes of needle in order, with gaps allowed: "jscript" is found in "javascript", where
// i reaches 7. An empty needle matches anything.
bool is_subsequence(std::string_view needle, std::string_view hay) {
  size_t i = 0;
  for (char c : hay)
    if (i < needle.size() && needle[i] == c) ++i;
  return i == needle.size();
}

}  // namespace

std::span<const Row> rows() {
  return table();
}

std::string squash(std::string_view s) {
  icu::UnicodeString in =
      icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  icu::UnicodeString kept;
  for (int32_t i = 0; i < in.length();) {
    UChar32 c = in.char32At(i);
    i += U16_LENGTH(c);
    if (c == '-' || c == '_' || u_isUWhiteSpace(c)) continue;
    kept.append(c);
  }
  // The root locale keeps matching independent of the system language: Turkish rules would lower
  // "INI" to dotless letters, which the alias "ini" does not equal.
  kept.toLower(icu::Locale::getRoot());
  std::string out;
  kept.toUTF8String(out);
  return out;
}

std::optional<std::string> exact(std::string_view s) {
  std::string q = squash(s);
  const auto& names = squashed_names();
  const auto& t = table();
  for (size_t i = 0; i < t.size(); ++i) {
    if (names[i] == q || t[i].token == q) return std::string(t[i].name);
    for (std::string_view a : t[i].aliases)
      if (a == q) return std::string(t[i].name);
  }
  return std::nullopt;
}

std::string from_token(std::string_view token) {
  // Tokens are ASCII words: the Unicode look-up is needed only for one that
  // starts with white space or another script.
  std::size_t lead = 0;
  while (lead < token.size() && (token[lead] == ' ' || (token[lead] >= '\t' && token[lead] <= '\r'))) ++lead;
  const bool plain_start = lead < token.size() && static_cast<unsigned char>(token[lead]) < 0x80;
  // An empty or all-space token starts as blank and stays so, as does one made only of U+3000,
  // whose first byte is not ASCII. The first character that is not white space ends the loop below
  // with blank false.
  bool blank = !plain_start;
  icu::UnicodeString u;
  if (!plain_start)
    u = icu::UnicodeString::fromUTF8(icu::StringPiece(token.data(), static_cast<int32_t>(token.size())));
  for (int32_t i = 0; i < u.length() && blank;) {
    UChar32 c = u.char32At(i);
    i += U16_LENGTH(c);
    blank = u_isUWhiteSpace(c);
  }
  if (blank) return "Plain Text";
  if (auto name = exact(token)) return *name;
  return std::string(token);
}

std::string to_token(std::string_view name) {
  // Compares the exact spelling, so "javascript", which is no display name, comes back as it is.
  for (const Row& r : table())
    if (r.name == name) return std::string(r.token);
  return std::string(name);
}

std::string resolve(std::string_view s) {
  std::string q = squash(s);
  // Must stand before exact, which would return the table's own Shell row.
  if (q == "shell") return "Bash";
  // Must stand before the prefix search: "c" also begins "c#", whose row comes before C.
  if (auto name = exact(s)) return *name;
  if (q.empty()) return "Plain Text";
  const auto& names = squashed_names();
  const auto& t = table();
  for (size_t i = 0; i < t.size(); ++i)
    if (names[i].starts_with(q)) return std::string(t[i].name);
  for (size_t i = 0; i < t.size(); ++i)
    if (is_subsequence(q, names[i])) return std::string(t[i].name);
  return "Plain Text";
}

}  // namespace lang
