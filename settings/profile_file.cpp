// The settings profile file: sections of "key=value" lines, read whole and saved atomically.
#include "settings/profile_file.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

namespace {
// A file larger than this is not a profile of ours; reading stops there.
constexpr std::streamsize kMaxProfileBytes = 1 << 20;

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

bool ReadLines(const std::string& path, std::vector<std::string>* lines) {
    // Only a plain file is read: a directory fails and a pipe would wait for ever.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string content(static_cast<size_t>(kMaxProfileBytes), '\0');
    in.read(content.data(), kMaxProfileBytes);
    content.resize(static_cast<size_t>(in.gcount()));
    std::istringstream stream(content);
    std::string line;
    while (std::getline(stream, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines->push_back(line);
    }
    return true;
}

// "[name]" gives name; anything else gives false.
bool SectionName(const std::string& line, std::string* name) {
    if (line.size() < 2 || line.front() != '[' || line.back() != ']')
        return false;
    *name = line.substr(1, line.size() - 2);
    return true;
}
} // namespace

bool ReadProfileSection(const std::string& path, const std::string& section, ProfileItems* items) {
    std::vector<std::string> lines;
    if (!ReadLines(path, &lines))
        return false;
    bool inSection = false;
    for (const std::string& line : lines) {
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

bool WriteProfileSection(const std::string& path, const std::string& section, const ProfileItems& items) {
    std::ostringstream text;
    text << "[" << section << "]\n";
    for (const auto& [key, value] : items)
        text << key << "=" << Escape(value) << "\n";
    // The other sections of an existing file stay as they were.
    std::vector<std::string> lines;
    if (ReadLines(path, &lines)) {
        bool keep = false;
        for (const std::string& line : lines) {
            std::string name;
            if (SectionName(line, &name)) {
                keep = name != section;
                if (keep)
                    text << "\n";
            }
            if (keep)
                text << line << "\n";
        }
    }

    std::filesystem::path target(path);
    std::random_device random;
    std::filesystem::path temporary = target;
    temporary += ".tmp" + std::to_string(random() % 1000000);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        std::string data = text.str();
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    return true;
}
