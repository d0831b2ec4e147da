// The settings profile file: sections of "key=value" lines, read whole and saved atomically.
#include "settings/profile_file.h"

#include <filesystem>
#include <system_error>

#include "platform/os.h"

namespace {
// Values keep every character; a line end or backslash inside one is written as an escape.
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            char next = text[++i];
            out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The whole file; false when it is no plain file that can be read (a directory fails, and a pipe
// would wait for ever). A profile of any size is read whole: other programs' sections may be
// large, and a save keeps them.
bool ReadContent(const std::string& path, std::string* content) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    return pf::ReadWholeFile(path, content);
}

// One line of the file: where it starts and ends (its line end not counted) in the content.
struct Line {
    size_t start, end, next;
};

// the lines of content, a line end of CR LF counted as LF
std::vector<Line> SplitLines(const std::string& content) {
    std::vector<Line> lines;
    size_t start = 0;
    while (start < content.size()) {
        size_t newline = content.find('\n', start);
        size_t next = newline == std::string::npos ? content.size() : newline + 1;
        size_t end = newline == std::string::npos ? content.size() : newline;
        if (end > start && content[end - 1] == '\r')
            --end;
        lines.push_back({start, end, next});
        start = next;
    }
    return lines;
}

bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// Whether line heads a section: its first character that is not a blank is '['. Such a line
// always ends the section before it, so a save never takes another program's heading (and the
// keys under it) for a part of Kestrelon's section. *name is the text inside the brackets when
// nothing but blanks stands around them, else empty (a heading that is never ours).
bool SectionName(const std::string& line, std::string* name) {
    size_t first = 0, last = line.size();
    while (first < last && Blank(line[first]))
        ++first;
    while (last > first && Blank(line[last - 1]))
        --last;
    if (first == last || line[first] != '[')
        return false;
    name->clear();
    if (last - first >= 2 && line[last - 1] == ']')
        *name = line.substr(first + 1, last - first - 2);
    return true;
}
} // namespace

bool ReadProfileSection(const std::string& path, const std::string& section, ProfileItems* items) {
    std::string content;
    if (!ReadContent(path, &content))
        return false;
    bool inSection = false;
    for (const Line& span : SplitLines(content)) {
        std::string line = content.substr(span.start, span.end - span.start);
        std::string name;
        if (SectionName(line, &name)) {
            inSection = name == section;
            continue;
        }
        size_t equals = line.find('=');
        if (!inSection || equals == std::string::npos || equals == 0 || line[0] == ';' || line[0] == '#')
            continue;
        items->emplace_back(line.substr(0, equals), Unescape(line.substr(equals + 1)));
    }
    return true;
}

bool FindProfileItem(const ProfileItems& items, const std::string& key, std::string* value) {
    bool found = false;
    for (const auto& [k, v] : items)
        if (k == key) {
            *value = v;
            found = true;
        }
    return found;
}

bool WriteProfileSection(const std::string& path, const std::string& section, const ProfileItems& items,
                         uint32_t newFileMode) {
    std::string ours = "[" + section + "]\n";
    for (const auto& [key, value] : items)
        ours += key + "=" + Escape(value) + "\n";

    // Everything but the section stays byte for byte where it was: the section's first place
    // (from its heading to the next heading) takes the new items, a later repeat of it goes, and
    // a file without it gets it at the end.
    std::string content, out;
    std::error_code error;
    if (std::filesystem::exists(path, error) && !ReadContent(path, &content))
        return false;
    out.reserve(content.size() + ours.size() + 2);
    bool inSection = false, written = false;
    for (const Line& span : SplitLines(content)) {
        std::string name;
        if (SectionName(content.substr(span.start, span.end - span.start), &name)) {
            if (inSection && !written) {
                out += ours;
                out += "\n";
                written = true;
            }
            inSection = name == section;
        }
        if (!inSection)
            out.append(content, span.start, span.next - span.start);
    }
    if (!written) {
        if (!out.empty() && out.back() != '\n')
            out += "\n";
        if (!inSection && !out.empty())
            out += "\n";
        out += ours;
    }
    return pf::ReplaceFileContent(path, out, newFileMode) == pf::NO_ERROR;
}
