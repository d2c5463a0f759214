// libPelkoZip.so: zip archives on libzip, the one symbol the program looks up.
#include <zip.h>

#include <cstdlib>
#include <cstring>

#include "platform/zip_archive.h"

namespace pelko::platform {
namespace {

// Owns an archive opened for reading; zip_discard closes it without writing anything.
class LibzipReader final : public ZipReader {
public:
    explicit LibzipReader(zip_t* z) : z_(z) {}
    ~LibzipReader() override { zip_discard(z_); }

    int64_t count() override { return zip_get_num_entries(z_, 0); }

    std::optional<ZipEntryInfo> entry(uint64_t index) override {
        zip_stat_t st;
        zip_stat_init(&st);
        // libzip marks in valid which fields it filled in, so each is tested before use. An entry
        // without a name counts as none.
        if (zip_stat_index(z_, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) || !st.name) return std::nullopt;
        ZipEntryInfo info;
        info.name = st.name;
        if (st.valid & ZIP_STAT_SIZE) info.size = st.size;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        // Unix archivers keep the file mode in the upper 16 bits: 0x81A40000 gives 0100644. Other
        // systems use the attributes differently, so unixMode stays unset for them.
        if (zip_file_get_external_attributes(z_, index, 0, &system, &attributes) == 0 && system == ZIP_OPSYS_UNIX)
            info.unixMode = attributes >> 16;
        return info;
    }

    // Hands the contents to sink in pieces of up to 64 KiB, each overwritten by the next, so sink
    // has to copy what it keeps. A sink that returns false ends the reading; n is still positive
    // then and the result is true. False means that opening or reading failed.
    bool read(uint64_t index, const std::function<bool(std::string_view)>& sink) override {
        zip_file_t* f = zip_fopen_index(z_, index, 0);
        if (!f) return false;
        char buffer[64 * 1024];
        zip_int64_t n = 0;
        while ((n = zip_fread(f, buffer, sizeof buffer)) > 0) {
            if (!sink(std::string_view(buffer, size_t(n)))) break;
        }
        zip_fclose(f);
        return n >= 0;
    }

private:
    zip_t* z_;
};

// Owns an archive being written. Entries are gathered first and libzip writes the file in close();
// without a successful close() the destructor discards them.
class LibzipWriter final : public ZipWriter {
public:
    explicit LibzipWriter(zip_t* z) : z_(z) {}
    ~LibzipWriter() override {
        if (z_) zip_discard(z_);
    }

    bool addFolder(const std::string& name, std::optional<ZipStamp> stamp) override {
        zip_int64_t i = zip_dir_add(z_, name.c_str(), ZIP_FL_ENC_GUESS);
        if (i < 0) return false;
        if (stamp) setStamp(i, *stamp);
        return true;
    }

    bool addFile(const std::string& name, const std::filesystem::path& source, bool deflate, ZipStamp stamp) override {
        // Start 0 and length -1 take the whole file. libzip reads it at the closing, so the source
        // has to stay in place until then.
        zip_source_t* s = zip_source_file(z_, source.c_str(), 0, -1);
        if (!s) return false;
        zip_int64_t i = add(name, s);
        if (i < 0) return false;
        if (deflate)
            zip_set_file_compression(z_, zip_uint64_t(i), ZIP_CM_DEFLATE, 1);
        else
            zip_set_file_compression(z_, zip_uint64_t(i), ZIP_CM_STORE, 0);
        setStamp(i, stamp);
        return true;
    }

    bool addBytes(const std::string& name, std::string bytes, ZipStamp stamp) override {
        // The buffer is copied into the archive at its closing: libzip frees it then.
        auto* copy = static_cast<char*>(std::malloc(bytes.size() + 1));
        if (!copy) return false;
        std::memcpy(copy, bytes.data(), bytes.size());
        // The last argument hands the buffer to the source; when no source is made, the buffer is
        // still ours to free.
        zip_source_t* s = zip_source_buffer(z_, copy, bytes.size(), 1);
        if (!s) {
            std::free(copy);
            return false;
        }
        zip_int64_t i = add(name, s);
        if (i < 0) return false;
        zip_set_file_compression(z_, zip_uint64_t(i), ZIP_CM_STORE, 0);
        setStamp(i, stamp);
        return true;
    }

    // zip_close frees the archive on success, so z_ is cleared to keep the destructor off it, and
    // nothing may be added afterwards. On failure the archive stays ours.
    bool close() override {
        if (zip_close(z_) != 0) return false;
        z_ = nullptr;
        return true;
    }

private:
    // A successful zip_file_add takes over the source; after a failure it is freed here, along
    // with a buffer it owns.
    zip_int64_t add(const std::string& name, zip_source_t* s) {
        zip_int64_t i = zip_file_add(z_, name.c_str(), s, ZIP_FL_ENC_GUESS);
        if (i < 0) zip_source_free(s);
        return i;
    }
    void setStamp(zip_int64_t index, ZipStamp stamp) {
        zip_file_set_external_attributes(z_, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, zip_uint32_t(stamp.mode) << 16);
        zip_file_set_mtime(z_, zip_uint64_t(index), stamp.modified, 0);
    }

    zip_t* z_;
};

class LibzipArchives final : public ZipArchives {
public:
    // The bytes are not copied, so the caller has to keep them alive as long as the reader.
    std::unique_ptr<ZipReader> open(std::string_view bytes) override {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        // ZIP_CHECKCONS adds consistency checks and refuses an archive that fails them. An opened
        // archive owns the source; otherwise it is freed below.
        zip_t* z = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
        zip_error_fini(&error);
        if (!z) {
            if (source) zip_source_free(source);
            return nullptr;
        }
        return std::make_unique<LibzipReader>(z);
    }

    std::unique_ptr<ZipReader> openFile(const std::filesystem::path& file) override {
        int error = 0;
        zip_t* z = zip_open(file.c_str(), ZIP_RDONLY, &error);
        return z ? std::make_unique<LibzipReader>(z) : nullptr;
    }

    std::unique_ptr<ZipWriter> create(const std::filesystem::path& file) override {
        int error = 0;
        // ZIP_EXCL makes this fail when the file already exists, so nothing is overwritten.
        zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
        return z ? std::make_unique<LibzipWriter>(z) : nullptr;
    }
};

}  // namespace
}  // namespace pelko::platform

// C linkage keeps the name unmangled for a lookup by string, and default visibility exports it.
// The object is static, so callers must not delete it.
extern "C" __attribute__((visibility("default"))) pelko::platform::ZipArchives* pelko_zip_archives() {
    static pelko::platform::LibzipArchives archives;
    return &archives;
}
