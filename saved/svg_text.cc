#include "saved/svg_text.h"

#include "recorder/valid_utf8.h"

namespace {

constexpr char ellipsis[] = "\xE2\x80\xA6";

std::string escaped(std::string_view text, size_t limit) {
  std::string out;
  size_t characters = 0;
  for (size_t at = 0; at < text.size(); ++characters) {
    if (characters == limit) {
      out += ellipsis;
      break;
    }
    char32_t code_point = 0;
    const size_t length = utf8_sequence_at(text, at, code_point);
    if (length == 0) {
      out += utf8_replacement;
      ++at;
      continue;
    }
    if (code_point == '&')
      out += "&amp;";
    else if (code_point == '<')
      out += "&lt;";
    else if (code_point == '>')
      out += "&gt;";
    else if (code_point == '"')
      out += "&quot;";
    else if (code_point == '\'')
      out += "&apos;";
    else if (code_point == '\t' || code_point == '\n' || code_point == '\r')
      out += ' ';
    else if (code_point < 0x20 || code_point == 0xFFFE || code_point == 0xFFFF)
      out += utf8_replacement;
    else
      out.append(text.data() + at, length);
    at += length;
  }
  return out;
}

// Where each character of `text` begins, one entry per character plus the end; a byte that
// begins no UTF-8 sequence is a character of its own.
std::vector<size_t> character_starts(std::string_view text) {
  std::vector<size_t> starts;
  for (size_t at = 0; at < text.size();) {
    starts.push_back(at);
    char32_t code_point = 0;
    const size_t length = utf8_sequence_at(text, at, code_point);
    at += length > 0 ? length : 1;
  }
  starts.push_back(text.size());
  return starts;
}

bool is_blank(char byte) { return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r'; }

}  // namespace

std::string xml_text(std::string_view text, size_t limit) { return escaped(text, limit); }

std::string drawn_text(std::string_view text, size_t limit) { return escaped(text, limit); }

std::vector<std::string> wrapped_lines(std::string_view text, size_t per_line, size_t max_lines) {
  std::vector<std::string> lines;
  if (per_line == 0 || max_lines == 0) return lines;
  const std::vector<size_t> starts = character_starts(text);
  const size_t count = starts.size() - 1;
  size_t first = 0;  // in characters
  while (first < count) {
    if (lines.size() + 1 == max_lines || count - first <= per_line) {
      // The last line there is room for: the rest, cut with "…" when it does not fit.
      std::string rest(text.substr(starts[first]));
      if (count - first > per_line) {
        rest =
            std::string(text.substr(starts[first], starts[first + per_line - 1] - starts[first]));
        rest += ellipsis;
      }
      lines.push_back(rest);
      break;
    }
    // Break after the last blank within the line, else at its end.
    size_t end = first + per_line;
    size_t next = end;
    for (size_t c = end; c > first; --c) {
      if (is_blank(text[starts[c]])) {
        end = c;
        next = c;
        break;
      }
    }
    size_t trimmed = end;
    while (trimmed > first && is_blank(text[starts[trimmed - 1]])) --trimmed;
    lines.push_back(std::string(text.substr(starts[first], starts[trimmed] - starts[first])));
    while (next < count && is_blank(text[starts[next]])) ++next;
    first = next;
  }
  return lines;
}

double estimated_text_width(std::string_view text, double font_size) {
  // Most of a command name's characters are lower case or digits, about 0.55 em in DejaVu Sans
  // and Liberation Sans; a little more leaves room for the wider ones.
  return 0.62 * font_size * static_cast<double>(character_starts(text).size() - 1);
}
