/*
 * Splits source text into coloured ranges for code blocks. The language name selects either the
 * general scanner with a table of rules and word lists, or one of the special scanners for markup,
 * style sheets, diffs and Markdown. Each scanner walks forward once by byte offset and reports
 * what it recognises through push, which looks up the colour in the active theme. The resulting
 * spans are therefore in text order and do not overlap, and text without a span has no colour of
 * its own. Comments and strings that are never closed run to a defined end, so unfinished input is
 * handled as well.
 */
#include "richtext/highlight.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>
#include <string>

#include "themes/colors.h"
#include "themes/themes.h"
#include "themes/tovik_theme.h"

namespace highlight {

namespace {

// The character at byte i and the byte after it; invalid bytes read as U+FFFD, one byte each.
struct Char {
  // Code point, never negative once it has passed through at.
  UChar32 c;
  // Byte offset at which the following character starts.
  size_t next;
};
// Needs i < s.size(), since the decoding macro reads a byte without checking first. Offsets pass
// through int32_t, the type the macro works with.
Char at(std::string_view s, size_t i) {
  int32_t pos = int32_t(i);
  UChar32 c;
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), pos, int32_t(s.size()), c);
  // The macro reports an ill-formed sequence as a negative value. Replacing it lets the character
  // tests below take any result, and pos has moved on in either case.
  if (c < 0) c = 0xFFFD;
  return {c, size_t(pos)};
}

bool alphabetic(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_ALPHABETIC); }
// Wider than the decimal digits: superscripts and fractions count too. They may continue a word
// but do not start a number, for which code tests ASCII digits.
bool numeric(UChar32 c) { return u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE; }
bool word_start(UChar32 c) { return c == '_' || alphabetic(c); }
bool word_char(UChar32 c) { return c == '_' || alphabetic(c) || numeric(c); }
bool white(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool ascii_alnum(char c) { return ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The end of the run of characters from i that satisfy `ok`.
template <class F>
size_t run(std::string_view s, size_t i, F ok) {
  // Stops before the first character that fails, so the result equals i when nothing matches.
  // Callers use that to detect an empty run.
  while (i < s.size()) {
    Char ch = at(s, i);
    if (!ok(ch.c)) break;
    i = ch.next;
  }
  return i;
}

// Folds only A to Z, which is enough because the word lists are plain ASCII.
bool iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// A linear search, made for each word against several lists in turn. With fold set the case of
// both sides is ignored; otherwise the spelling must match exactly.
bool in(Words list, std::string_view w, bool fold) {
  return std::any_of(list.begin(), list.end(), [&](std::string_view e) { return fold ? iequal(e, w) : e == w; });
}

// The end of a comment opened at i whose closer is searched from `from`.
size_t closed(std::string_view s, size_t from, std::string_view closer) {
  // The start may lie past the end when the opener is cut off by the end of the text. Like a
  // missing closer, this makes the comment run to the end.
  if (from > s.size()) return s.size();
  size_t k = s.find(closer, from);
  return k == std::string_view::npos ? s.size() : k + closer.size();
}

std::string_view key_of(Token t) {
  switch (t) {
    case Token::Comment: return "syntax.comment";
    case Token::Keyword: return "syntax.keyword";
    case Token::Literal: return "syntax.literal";
    case Token::String: return "syntax.string";
    case Token::Number: return "syntax.number";
    case Token::Function: return "syntax.function";
    case Token::Type: return "syntax.type";
    case Token::Tag: return "syntax.tag";
    case Token::Attr: return "syntax.attr";
  }
  return "syntax.comment";
}

// ---- word lists ----

constexpr std::string_view C_KEYWORDS[] = {
    "abstract", "auto",      "break",    "case",     "catch",     "class",    "const",     "continue", "default",
    "delete",   "do",        "else",     "enum",     "explicit",  "export",   "extends",   "extern",   "final",
    "finally",  "for",       "fun",      "func",     "function",  "goto",     "if",        "implements", "import",
    "include",  "inline",    "interface", "internal", "let",      "namespace", "new",      "object",   "operator",
    "override", "package",   "private",  "protected", "public",   "return",   "sealed",    "sizeof",   "static",
    "struct",   "switch",    "template", "this",     "throw",     "throws",   "try",       "typedef",  "typename",
    "union",    "using",     "val",      "var",      "virtual",   "volatile", "while",     "when",     "yield",
    "async",    "await",     "guard",    "in",       "is",        "as",       "self",      "super",    "message",
    "service",  "rpc",       "returns",  "contract", "pragma",    "echo"};
constexpr std::string_view C_LITERALS[] = {"true", "false", "null", "nullptr", "NULL", "undefined", "nil", "None", "True", "False"};
constexpr std::string_view C_TYPES[] = {"int",      "long",     "short",   "char",    "float",   "double",  "void",   "bool",
                           "boolean",  "byte",     "unsigned", "signed", "string",  "String",  "Int",    "Double",
                           "Float",    "Bool",     "Unit",    "size_t",  "uint8_t", "uint32_t", "int32_t", "int64_t",
                           "uint64_t", "vec2",     "vec3",    "vec4",    "mat4",    "int32",   "int64",  "uint32",
                           "uint64"};
// Words that introduce a name: the word after one of these is coloured as a function, so "struct
// Foo" marks Foo. Most of them are keywords as well and are coloured as such themselves.
constexpr std::string_view C_DEFS[] = {"class", "struct", "interface", "enum", "fun", "func", "function", "message", "service",
                          "contract"};

constexpr std::string_view JS_KEYWORDS[] = {
    "as",       "async",     "await",     "break",   "case",     "catch",     "class",      "const",   "continue",
    "debugger", "default",   "delete",    "do",      "else",     "enum",      "export",     "extends", "finally",
    "for",      "from",      "function",  "get",     "if",       "implements", "import",    "in",      "instanceof",
    "interface", "let",      "new",       "of",      "private",  "protected", "public",     "readonly", "return",
    "set",      "static",    "super",     "switch",  "this",     "throw",     "try",        "type",    "typeof",
    "var",      "void",      "while",     "with",    "yield",    "declare",   "namespace",  "abstract", "keyof"};
constexpr std::string_view JS_LITERALS[] = {"true", "false", "null", "undefined", "NaN", "Infinity"};
constexpr std::string_view JS_TYPES[] = {"string", "number", "boolean", "any", "unknown", "never", "object", "bigint"};
// Builtins share the function colour and differ from the other lists only in being tested after
// them.
constexpr std::string_view JS_BUILTINS[] = {"console", "window", "document", "Math",    "JSON",    "Promise", "Object",
                               "Array",   "String", "Number",   "Boolean", "Symbol",  "Map",     "Set",
                               "Date",    "Error",  "RegExp",   "require", "module",  "exports", "parseInt",
                               "parseFloat"};
constexpr std::string_view JS_DEFS[] = {"function", "class", "interface"};

constexpr std::string_view GO_KEYWORDS[] = {"break",  "case",   "chan",   "const",  "continue", "default", "defer",
                               "else",   "fallthrough", "for", "func", "go",       "goto",    "if",
                               "import", "interface", "map", "package", "range",   "return",  "select",
                               "struct", "switch", "type",   "var"};
constexpr std::string_view GO_LITERALS[] = {"true", "false", "nil", "iota"};
constexpr std::string_view GO_TYPES[] = {"bool",  "byte",   "error",  "float32", "float64", "int",    "int8",    "int16",
                            "int32", "int64",  "rune",   "string",  "uint",    "uint8",  "uint16",  "uint32",
                            "uint64", "uintptr", "any"};
constexpr std::string_view GO_BUILTINS[] = {"append", "cap", "close", "copy", "delete", "len", "make", "new", "panic", "print",
                               "println", "recover"};
constexpr std::string_view GO_DEFS[] = {"func"};

constexpr std::string_view RUST_KEYWORDS[] = {"as",    "async", "await", "break",  "const",  "continue", "crate", "dyn",
                                 "else",  "enum",  "extern", "fn",    "for",    "if",       "impl",  "in",
                                 "let",   "loop",  "match", "mod",    "move",   "mut",      "pub",   "ref",
                                 "return", "self", "Self",  "static", "struct", "super",    "trait", "type",
                                 "unsafe", "use",  "where", "while",  "union",  "macro_rules"};
constexpr std::string_view RUST_LITERALS[] = {"true", "false", "Some", "None", "Ok", "Err"};
constexpr std::string_view RUST_TYPES[] = {"i8",   "i16",  "i32",  "i64",  "i128",   "isize",  "u8",     "u16",
                              "u32",  "u64",  "u128", "usize", "f32",   "f64",    "str",    "char",
                              "bool", "Box",  "Option", "Result", "String", "Vec"};
constexpr std::string_view RUST_DEFS[] = {"fn", "struct", "enum", "trait", "mod", "type", "union"};

constexpr std::string_view PY_KEYWORDS[] = {"and",    "as",     "assert", "async",  "await",    "break", "class",  "continue",
                               "def",    "del",    "elif",   "else",   "except",   "finally", "for",  "from",
                               "global", "if",     "import", "in",     "is",       "lambda", "nonlocal", "not",
                               "or",     "pass",   "raise",  "return", "try",      "while", "with",   "yield",
                               "match",  "case"};
constexpr std::string_view PY_LITERALS[] = {"True", "False", "None"};
constexpr std::string_view PY_BUILTINS[] = {"print", "len",    "range",  "int",       "str",       "float",  "list",
                               "dict",  "set",    "tuple",  "open",      "super",     "isinstance", "enumerate",
                               "zip",   "map",    "filter", "sorted",    "sum",       "min",    "max",
                               "abs",   "type",   "object", "self"};
constexpr std::string_view PY_DEFS[] = {"def", "class"};

constexpr std::string_view RB_KEYWORDS[] = {"alias", "and",    "begin",  "break",  "case",  "class",  "def",    "do",
                               "else",  "elsif",  "end",    "ensure", "for",   "if",     "in",     "module",
                               "next",  "not",    "or",     "redo",   "rescue", "retry", "return", "self",
                               "super", "then",   "undef",  "unless", "until", "when",   "while",  "yield",
                               "require", "attr_accessor"};
constexpr std::string_view RB_LITERALS[] = {"true", "false", "nil"};
constexpr std::string_view RB_BUILTINS[] = {"puts", "print", "p"};
constexpr std::string_view RB_DEFS[] = {"def", "class", "module"};

constexpr std::string_view LUA_KEYWORDS[] = {"and",   "break", "do",     "else",   "elseif", "end",   "for",
                                "function", "goto", "if",   "in",     "local",  "not",   "or",
                                "repeat", "return", "then", "until",  "while"};
constexpr std::string_view LUA_LITERALS[] = {"true", "false", "nil"};
constexpr std::string_view LUA_BUILTINS[] = {"print", "pairs", "ipairs", "require", "table", "string", "math", "type",
                                "tostring", "tonumber"};
constexpr std::string_view LUA_DEFS[] = {"function"};

// Kept in lower case; the SQL rules compare without regard to case, so SELECT matches too.
constexpr std::string_view SQL_KEYWORDS[] = {
    "select", "from",  "where",    "and",     "or",      "not",     "insert", "into",    "values",  "update",
    "set",    "delete", "create",  "table",   "drop",    "alter",   "add",    "index",   "join",    "left",
    "right",  "inner", "outer",    "on",      "group",   "by",      "order",  "having",  "limit",   "offset",
    "as",     "distinct", "union", "all",     "case",    "when",    "then",   "else",    "end",     "in",
    "is",     "like",  "between",  "exists",  "primary", "key",     "foreign", "references", "default", "asc",
    "desc",   "with"};
constexpr std::string_view SQL_LITERALS[] = {"null", "true", "false"};
constexpr std::string_view SQL_TYPES[] = {"int",      "integer", "varchar", "text",    "char",  "date",
                             "datetime", "timestamp", "boolean", "decimal", "float", "bigint"};
constexpr std::string_view SQL_BUILTINS[] = {"count", "sum", "avg", "min", "max", "coalesce", "now", "concat"};

// Serves shells, build files, Dockerfile and Perl together, hence the mixture. Matching is
// case-sensitive here, so FROM is a keyword and from is not.
constexpr std::string_view SH_KEYWORDS[] = {"if",   "then", "else",  "elif",   "fi",      "for",     "while",  "until",
                               "do",   "done", "case",  "esac",   "in",      "function", "return", "local",
                               "export", "select", "FROM", "RUN",  "CMD",     "COPY",    "ADD",    "ENV",
                               "ARG",  "WORKDIR", "EXPOSE", "ENTRYPOINT", "USER", "VOLUME", "LABEL", "sub",
                               "my",   "use"};
constexpr std::string_view SH_LITERALS[] = {"true", "false"};
// A word that is also a keyword, such as export, never gets as far as this list.
constexpr std::string_view SH_BUILTINS[] = {"echo",  "cd",    "ls",    "cat",  "grep",  "sed",  "awk",   "rm",
                               "cp",    "mv",    "mkdir", "export", "source", "set", "unset", "printf",
                               "read",  "exit",  "sudo",  "chmod", "chown", "git",  "npm",   "curl"};

constexpr std::string_view CONFIG_LITERALS[] = {"true", "false", "null", "yes", "no"};

// Shared by many languages whose rules differ only in the comment sign. Several words appear in
// two spellings because the comparison respects case.
constexpr std::string_view GEN_KEYWORDS[] = {"function", "end",      "if",       "else",    "elseif", "for",      "while",
                                "return",   "in",       "do",       "then",    "module", "let",      "where",
                                "case",     "of",       "import",   "begin",   "procedure", "program", "var",
                                "const",    "type",     "query",    "mutation", "fragment", "Dim",    "Sub",
                                "Function", "End",      "If",       "Then",    "Else",   "For",      "Next",
                                "entity",   "architecture", "signal", "process", "always", "assign", "wire",
                                "reg",      "input",    "output",   "define",  "lambda"};
constexpr std::string_view GEN_LITERALS[] = {"true", "false", "TRUE", "FALSE", "NULL", "nothing", "Nothing", "nil"};

// The fields are given by position: line comment, block comments, quotes, Python strings,
// character literals, sigils, ignoring case, capitalised types, then keywords, literals, types,
// builtins and definitions. A value put one place off can still compile, as neighbouring fields
// share a type.
LangRules c_like(std::string_view sigils) {
  return {"//", true, "\"'", false, false, sigils, false, false, C_KEYWORDS, C_LITERALS, C_TYPES, {}, C_DEFS};
}
// Only the double quote opens a string, so an apostrophe, as in a Haskell name or a Visual Basic
// comment, does not swallow the code after it.
LangRules generic(std::string_view comment) {
  return {comment, false, "\"", false, false, "", false, false, GEN_KEYWORDS, GEN_LITERALS, {}, {}, {}};
}

bool one_of(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::vector<Span> markup(std::string_view s) {
  std::vector<Span> out;
  size_t i = 0;
  while (i < s.size()) {
    if (s.substr(i, 4) == "<!--") {
      // The closer is searched from the opener itself, so "<!-->" is already complete, as in HTML.
      size_t end = closed(s, i, "-->");
      push(out, i, end, Token::Comment);
      i = end;
      continue;
    }
    if (s[i] != '<') {
      // Text between tags gets no span.
      i = at(s, i).next;
      continue;
    }
    size_t name = i + 1;
    // Steps over the mark of closing tags, declarations and processing instructions, so that
    // "</p>" colours just the p.
    if (name < s.size() && (s[name] == '/' || s[name] == '!' || s[name] == '?')) ++name;
    size_t name_end = run(s, name, [](UChar32 c) { return word_char(c) || c == '-' || c == '.' || c == ':'; });
    push(out, name, name_end, Token::Tag);
    i = name_end;
    // Inside the tag until its '>'. Quoted values are consumed whole, so a '>' within them does
    // not end the tag.
    while (i < s.size() && s[i] != '>') {
      Char ch = at(s, i);
      if (ch.c == '"' || ch.c == '\'') {
        size_t end = string_end(s, i, char(ch.c));
        push(out, i, end, Token::String);
        i = end;
      } else if (word_start(ch.c)) {
        size_t end = run(s, i, [](UChar32 c) { return word_char(c) || c == '-' || c == ':' || c == '_'; });
        push(out, i, end, Token::Attr);
        i = end;
      } else {
        // Spaces, equals signs and slashes get no colour, but must still be stepped over or the
        // loop would not advance.
        i = ch.next;
      }
    }
    if (i < s.size()) ++i;  // the '>'
  }
  return out;
}

std::vector<Span> style_sheet(std::string_view s) {
  std::vector<Span> out;
  // Nesting of braces, which decides what a name means: a selector at depth 0, a property or
  // function deeper in. A surplus closing brace makes it negative, and ordinary names then get no
  // colour.
  long depth = 0;
  size_t i = 0;
  while (i < s.size()) {
    const char b = s[i];
    if (s.substr(i, 2) == "/*") {
      size_t end = closed(s, i + 2, "*/");
      push(out, i, end, Token::Comment);
      i = end;
    } else if (s.substr(i, 2) == "//") {
      // When no line break follows, find returns the largest size_t and the minimum turns it into
      // the end of the text.
      size_t end = std::min(s.find('\n', i), s.size());
      push(out, i, end, Token::Comment);
      i = end;
    } else if (b == '"' || b == '\'') {
      size_t end = string_end(s, i, b);
      push(out, i, end, Token::String);
      i = end;
    } else if (b == '{' || b == '}') {
      depth += b == '{' ? 1 : -1;
      ++i;
    } else if (ascii_digit(b) || (b == '#' && depth > 0)) {
      size_t end = i + 1;
      while (end < s.size() && (ascii_alnum(s[end]) || s[end] == '.' || s[end] == '%')) ++end;
      push(out, i, end, Token::Number);
      i = end;
    } else {
      Char ch = at(s, i);
      const bool ident = alphabetic(ch.c) || b == '#' || b == '$' || b == '-' || b == '.' || b == '@' || b == '_';
      if (!ident) {
        i = ch.next;
        continue;
      }
      // Starts behind the first character, which has been accepted already and may be a sign such
      // as '.' or '@' that could not continue a name.
      size_t end = run(s, ch.next, [](UChar32 c) { return word_char(c) || c == '-' || c == '_'; });
      if (b == '$') {
        push(out, i, end, Token::Type);
      } else if (b == '@') {
        push(out, i, end, Token::Keyword);
      } else if (depth > 0) {
        // Blanks before the sign are allowed. In "color : red" the colon makes color a property,
        // while red is followed by neither sign and stays plain.
        size_t k = end;
        while (k < s.size() && (s[k] == ' ' || s[k] == '\t')) ++k;
        if (k < s.size() && (s[k] == '(' || s[k] == ':')) push(out, i, end, Token::Function);
      } else if (depth == 0) {
        // Classes, ids and element names each get their own colour, told apart by the first byte.
        push(out, i, end, b == '.' ? Token::Type : b == '#' ? Token::Function : Token::Tag);
      }
      i = end;
    }
  }
  return out;
}

std::vector<Span> markdown(std::string_view s) {
  std::vector<Span> out;
  size_t start = 0;
  // The comparison includes the end, so a text that finishes with a line break yields one last
  // empty line, after which the loop breaks.
  while (start <= s.size()) {
    size_t end = std::min(s.find('\n', start), s.size());
    std::string_view line = s.substr(start, end - start);
    size_t k = run(line, 0, white);
    std::string_view rest = line.substr(k);
    if (!rest.empty()) {
      // Headings are coloured as a whole line, indentation included.
      if (rest[0] == '#') {
        push(out, start, end, Token::Tag);
      } else if (rest.size() >= 2 && (rest.starts_with("- ") || rest.starts_with("* ") || rest.starts_with("> "))) {
        // For lists and quotations only the one-byte marker is coloured. Its offset counts from
        // the start of the text, hence start + k.
        push(out, start + k, start + k + 1, Token::Function);
      }
    }
    if (end == s.size()) break;
    start = end + 1;
  }
  return out;
}

}  // namespace

// The single place where spans are made. The colour is resolved here and stored in the span, so
// spans built earlier keep the old colours after a change of theme.
void push(std::vector<Span>& out, size_t start, size_t end, Token token) {
  // Scanners pass empty ranges without checking, for example for a '<' that no name follows.
  if (start >= end) return;
  // The local pointer keeps the style alive during the lookup, even if another theme becomes
  // active meanwhile. The plain style stands in when none is set.
  std::shared_ptr<const themes::Style> style = themes::ACTIVE.load();
  if (!style) style = themes::PLAIN();
  gui::Hsla color = style->color(key_of(token)).value_or(colors::code_plain_token());
  // The last field is true for comments only.
  out.push_back(Span{start, end, color, token == Token::Comment});
}

// start is the opening quote, and the result lies behind the closing one. Without a closing quote
// the string ends at the line break, or at the end of the text.
size_t string_end(std::string_view s, size_t start, char quote) {
  size_t i = start + 1;
  while (i < s.size()) {
    const char b = s[i];
    if (b == '\\') {
      // Skips the backslash and the whole character after it. An escaped quote thus does not close
      // the string, and an escaped line break carries it on to the next line.
      i = i + 1 < s.size() ? at(s, i + 1).next : s.size();
      continue;
    }
    if (b == quote) return i + 1;
    // An unclosed quote spoils only its own line. The break itself stays outside the span. Strings
    // in backticks may cover several lines.
    if (b == '\n' && quote != '`') return i;
    i = at(s, i).next;
  }
  return s.size();
}

// The tests run from the most to the least specific, and the first that applies consumes its text
// and starts over: comments, strings, sigils, numbers, words. Comments come first so that quotes
// inside them open nothing.
std::vector<Span> code(const LangRules& r, std::string_view s) {
  std::vector<Span> out;
  std::string_view remembered;
  bool has_word = false;
  // The range check comes before the narrowing cast, as U+0122 would otherwise be cut to 0x22 and
  // taken for a double quote.
  auto is_quote = [&](UChar32 c) { return c < 0x80 && r.quotes.find(char(c)) != std::string_view::npos; };
  size_t i = 0;
  while (i < s.size()) {
    const std::string_view rest = s.substr(i);
    const Char ch = at(s, i);
    const UChar32 c = ch.c;
    if (!r.line_comment.empty() && rest.starts_with(r.line_comment)) {
      size_t end = std::min(s.find('\n', i), s.size());
      push(out, i, end, Token::Comment);
      i = end;
      continue;
    }
    if (r.block_comments && rest.starts_with("/*")) {
      size_t end = closed(s, i + 2, "*/");
      push(out, i, end, Token::Comment);
      i = end;
      continue;
    }
    // Must be tested before single quotes, otherwise the first two of the three would form an
    // empty string. The closer is the same three characters.
    if (r.python_strings && is_quote(c) && rest.size() >= 3 && rest[1] == rest[0] && rest[2] == rest[0]) {
      size_t end = closed(s, i + 3, rest.substr(0, 3));
      push(out, i, end, Token::String);
      i = end;
      has_word = false;
      continue;
    }
    if (is_quote(c)) {
      bool opens = true;
      // In Rust an apostrophe also introduces a lifetime. It opens a literal only when a backslash
      // follows or when another apostrophe comes right after one character: 'a' is a string, the
      // 'a in &'a str is not.
      if (r.char_literals && c == '\'') {
        opens = false;
        if (ch.next < s.size()) {
          if (s[ch.next] == '\\') {
            opens = true;
          } else {
            // Steps over one whole character and not one byte, so that a literal holding a
            // multi-byte character is recognised too.
            size_t after = at(s, ch.next).next;
            opens = after < s.size() && s[after] == '\'';
          }
        }
      }
      if (opens) {
        size_t end = string_end(s, i, char(c));
        push(out, i, end, Token::String);
        i = end;
        has_word = false;
        continue;
      }
    }
    if (c < 0x80 && !r.sigils.empty() && r.sigils.find(char(c)) != std::string_view::npos) {
      size_t end;
      // The braced form reaches to the first closing brace, or to the end of the text when there
      // is none.
      if (ch.next < s.size() && s[ch.next] == '{') {
        size_t close = s.find('}', ch.next + 1);
        end = close == std::string_view::npos ? s.size() : close + 1;
      } else {
        end = run(s, ch.next, word_char);
      }
      // A sigil without a name is left to the tests below and ends up plain. In Ruby's "@@x" the
      // first sign is skipped this way and the second one takes the name.
      if (end > ch.next) {
        push(out, i, end, Token::Type);
        i = end;
        has_word = false;
        continue;
      }
    }
    if (c < 0x80 && ascii_digit(char(c))) {
      size_t end = i + 1;
      while (end < s.size()) {
        const char b = s[end];
        // Letters cover prefixes and suffixes such as 0xFF or 10u. A dot counts only before a
        // digit: 3.14 is one number, while 1..5 gives 1 and 5.
        if (ascii_alnum(b) || b == '_' || (b == '.' && end + 1 < s.size() && ascii_digit(s[end + 1]))) ++end;
        else break;
      }
      push(out, i, end, Token::Number);
      i = end;
      has_word = false;
      continue;
    }
    // Digits were handled above, so a word never begins with one, but it may contain them: x2 is
    // consumed whole here.
    if (word_start(c)) {
      size_t end = run(s, i, word_char);
      std::string_view word = s.substr(i, end - i);
      // A prefix of one or two letters directly before a quote, as in f"..." or rb'...', belongs
      // to the string and is coloured with it.
      if (r.python_strings && word.size() < 3 && end < s.size() && is_quote(at(s, end).c) &&
          word.find_first_not_of("fFrRbBuU") == std::string_view::npos) {
        size_t string = string_end(s, end, s[end]);
        push(out, i, string, Token::String);
        i = string;
        has_word = false;
        continue;
      }
      std::optional<Token> token;
      size_t span_end = end;
      // Comes before the word lists, so the name after a definition word is marked even when it is
      // spelled like a keyword or a builtin.
      if (has_word && in(r.definitions, remembered, r.case_insensitive)) {
        token = Token::Function;
      } else if (r.char_literals && end < s.size() && s[end] == '!') {
        token = Token::Function;
        span_end = end + 1;
      } else if (in(r.keywords, word, r.case_insensitive)) {
        token = Token::Keyword;
      } else if (in(r.literals, word, r.case_insensitive)) {
        token = Token::Literal;
      } else if (in(r.types, word, r.case_insensitive)) {
        token = Token::Type;
      } else if (in(r.builtins, word, r.case_insensitive)) {
        token = Token::Function;
      } else if (r.capitalised_types && ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && u_isupper(c)))) {
        token = Token::Type;
      }
      // A word that nothing matches gets no span, but is still remembered below.
      if (token) push(out, i, span_end, *token);
      // A view into the text, so remembering a word copies nothing.
      remembered = word;
      has_word = true;
      i = span_end;
      continue;
    }
    // Anything but white space breaks the link to the previous word: in "def (x" the parenthesis
    // keeps x from being marked.
    if (!white(c)) has_word = false;
    i = ch.next;
  }
  return out;
}

// Looks only at how each line begins and colours it whole. The file header lines "---" and "+++"
// therefore look like removed and added lines, and context lines stay plain.
std::vector<Span> diff(std::string_view s) {
  std::vector<Span> out;
  size_t start = 0;
  while (start <= s.size()) {
    size_t end = std::min(s.find('\n', start), s.size());
    std::string_view line = s.substr(start, end - start);
    if (!line.empty()) {
      if (line[0] == '-') push(out, start, end, Token::Tag);
      else if (line[0] == '+') push(out, start, end, Token::String);
      else if (line.starts_with("@@")) push(out, start, end, Token::Function);
    }
    // Breaks at the last line; a text that ends with a line break reaches this through one empty
    // line.
    if (end == s.size()) break;
    start = end + 1;
  }
  return out;
}

// Names are compared exactly, case included, so "python" finds nothing. An unknown language gives
// no spans and the text is shown plain.
std::vector<Span> spans(std::string_view lang, std::string_view text) {
  if (text.empty()) return {};
  if (one_of(lang, {"Apex", "C#", "C++", "C", "D", "Dart", "Groovy", "Java", "Kotlin", "Objective-C",
                    "OpenGL Shading Language", "ProtoBuf", "Scala", "Solidity", "Swift", "Thrift"}))
    return code(c_like(""), text);
  if (lang == "PHP") return code(c_like("$"), text);
  // JSON goes through the JavaScript rules, which bring its strings, numbers, true, false and
  // null.
  if (one_of(lang, {"JavaScript", "TypeScript", "CoffeeScript", "JSON"}))
    return code({"//", true, "\"'`", false, false, "", false, false, JS_KEYWORDS, JS_LITERALS, JS_TYPES, JS_BUILTINS,
                 JS_DEFS},
                text);
  if (lang == "Go")
    return code({"//", true, "\"'`", false, false, "", false, false, GO_KEYWORDS, GO_LITERALS, GO_TYPES, GO_BUILTINS,
                 GO_DEFS},
                text);
  if (lang == "Rust")
    return code({"//", true, "\"'", false, true, "", false, false, RUST_KEYWORDS, RUST_LITERALS, RUST_TYPES, {},
                 RUST_DEFS},
                text);
  if (lang == "Python")
    return code({"#", false, "\"'", true, false, "", false, false, PY_KEYWORDS, PY_LITERALS, {}, PY_BUILTINS, PY_DEFS},
                text);
  // The only rules with capitalised types, since Ruby constants and class names start with a
  // capital. Its sigils mark instance and global variables.
  if (lang == "Ruby")
    return code({"#", false, "\"'", false, false, "@$", false, true, RB_KEYWORDS, RB_LITERALS, {}, RB_BUILTINS,
                 RB_DEFS},
                text);
  if (lang == "Lua")
    return code({"--", false, "\"'", false, false, "", false, false, LUA_KEYWORDS, LUA_LITERALS, {}, LUA_BUILTINS,
                 LUA_DEFS},
                text);
  // The only rules that ignore case. All three quote signs open strings, so quoted identifiers get
  // the string colour too.
  if (lang == "SQL")
    return code({"--", true, "'\"`", false, false, "", true, false, SQL_KEYWORDS, SQL_LITERALS, SQL_TYPES,
                 SQL_BUILTINS, {}},
                text);
  if (one_of(lang, {"Bash", "Shell", "PowerShell", "Perl", "Makefile", "CMake", "Dockerfile", "Nginx", "Apache"}))
    return code({"#", false, "\"'", false, false, "$", false, false, SH_KEYWORDS, SH_LITERALS, {}, SH_BUILTINS, {}},
                text);
  // Without keywords, only comments, strings, numbers and a few literals such as yes and no are
  // coloured.
  if (one_of(lang, {"YAML", "TOML", "Properties"}))
    return code({"#", false, "\"'", false, false, "", false, false, {}, CONFIG_LITERALS, {}, {}, {}}, text);
  if (one_of(lang, {"ABAP", "COBOL", "Elixir", "GraphQL", "Julia", "R", "SAS"})) return code(generic("#"), text);
  if (one_of(lang, {"Delphi", "Verilog"})) return code(generic("//"), text);
  if (one_of(lang, {"Ada", "Haskell", "VHDL"})) return code(generic("--"), text);
  if (one_of(lang, {"Erlang", "MATLAB", "Prolog"})) return code(generic("%"), text);
  if (one_of(lang, {"Lisp", "Scheme"})) return code(generic(";"), text);
  if (lang == "Fortran") return code(generic("!"), text);
  // The apostrophe can serve as the comment sign because the generic rules do not treat it as a
  // quote.
  if (one_of(lang, {"Visual Basic", "VBScript"})) return code(generic("'"), text);
  if (one_of(lang, {"HTML", "HTMLBars", "XML", "Django"})) return markup(text);
  if (one_of(lang, {"CSS", "SCSS"})) return style_sheet(text);
  if (lang == "Diff") return diff(text);
  if (lang == "Markdown") return markdown(text);
  return {};
}

}  // namespace highlight
