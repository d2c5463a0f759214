// Test helpers for updates: a signing key pair, zip archives made from a list of entries, and
// a signed archive of an install folder at a version.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace pelko::testing {

struct SigningKeys {
    SigningKeys();
    std::string publicKey, secretKey;  // raw bytes
    std::string sign(const std::string& bytes) const;
};

struct ZipEntry {
    std::string name;
    std::string data;       // a link's target for links
    mode_t mode = 0100644;  // with the file type bits (S_IFLNK for links)
};
std::string makeZip(const std::vector<ZipEntry>& entries);

// The program and an information file of that version.
std::vector<ZipEntry> installFolderEntries(const std::string& version);

}  // namespace pelko::testing
