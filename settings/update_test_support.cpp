/*
 * Makes update archives and signatures for tests, with nothing prepared on disk. Each SigningKeys
 * draws a fresh Ed25519 pair; the entry list for a version goes through makeZip(), and the bytes
 * that come back are what sign() covers. A failed libsodium start, or a failed libzip open, add or
 * close, throws, so a test stops there.
 */
#include "settings/update_test_support.h"

#include <sodium.h>
#include <zip.h>

#include <stdexcept>

#include "platform/files.h"
#include "platform/testing/test_env.h"

namespace pelko::testing {

SigningKeys::SigningKeys() {
    // The result is 1 when libsodium is already initialised, so only a negative one is a failure
    // and a second pair in one process is fine.
    if (sodium_init() < 0) throw std::runtime_error("libsodium");
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    publicKey.assign(reinterpret_cast<char*>(pk), sizeof pk);
    secretKey.assign(reinterpret_cast<char*>(sk), sizeof sk);
}

std::string SigningKeys::sign(const std::string& bytes) const {
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                         reinterpret_cast<const unsigned char*>(secretKey.data()));
    return std::string(reinterpret_cast<char*>(sig), sizeof sig);
}

std::string makeZip(const std::vector<ZipEntry>& entries) {
    TempDir dir;
    auto file = dir / "archive.zip";
    int error = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) throw std::runtime_error("zip_open");
    // The buffers must live until the archive is written; reserved so they never move.
    std::vector<std::string> buffers;
    buffers.reserve(entries.size());
    for (const auto& e : entries) {
        zip_int64_t index;
        if (!e.name.empty() && e.name.back() == '/') {
            index = zip_dir_add(z, e.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            const auto& copy = buffers.emplace_back(e.data);
            // The final 0 tells libzip not to free the bytes, which `buffers` owns.
            zip_source_t* source = zip_source_buffer(z, copy.data(), copy.size(), 0);
            index = zip_file_add(z, e.name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        }
        if (index < 0) throw std::runtime_error("zip add " + e.name);
        // The Unix mode sits in the upper 16 bits of the attributes: 0100755 is 0x81ED, stored as
        // 0x81ED0000.
        zip_file_set_external_attributes(z, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, zip_uint32_t(e.mode) << 16);
    }
    if (zip_close(z) != 0) throw std::runtime_error("zip_close");
    return platform::readFile(file).value_or("");
}

std::vector<ZipEntry> installFolderEntries(const std::string& version) {
    return {{"pelko", "#!/bin/sh\necho " + version + "\n", 0100755},
            {"resources/", "", 040755},
            {"resources/Info.json", "{\"CFBundleShortVersionString\": \"" + version + "\"}", 0100644}};
}

}  // namespace pelko::testing
