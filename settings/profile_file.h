// The settings profile file: a human-readable text file of sections ("[Kestrelon]") holding
// "key=value" lines, read whole and saved atomically.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using ProfileItems = std::vector<std::pair<std::string, std::string>>;

// ReadProfileSection: the items of one section in file order; false when the file cannot be
// read. Lines that are not items, and items outside the section, are skipped.
bool ReadProfileSection(const std::string& path, const std::string& section, ProfileItems* items);
// FindProfileItem: the value of key in items; false when it is missing (the last one counts).
bool FindProfileItem(const ProfileItems& items, const std::string& key, std::string* value);
// WriteProfileSection: replace the section with items, keeping the file's other sections. The
// new file is written beside the old one and renamed over it, so a failed save leaves the old
// file whole. A new file gets newFileMode (less the umask); an existing one keeps its mode. False
// when the file could not be written.
bool WriteProfileSection(const std::string& path, const std::string& section, const ProfileItems& items,
                         uint32_t newFileMode = 0666);
