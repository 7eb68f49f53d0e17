// Program binary cache: one file per program, named by its key, holding a
// small header (magic, key, driver format, length, payload hash) and the
// driver's binary. A file is written beside its final name and renamed into
// place, so two programs starting at once never read half an entry; a torn or
// foreign file fails the header checks and is simply rebuilt.
#include "program_cache.hpp"

#include "util.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr char MAGIC[8] = {'T', 'C', 'P', 'R', 'O', 'G', '0', '1'};
// Far past any program of ours (a few hundred KiB on llvmpipe); a larger
// file is not ours to feed to the driver.
constexpr uint32_t MAX_BINARY_BYTES = 16u << 20;

struct entry_header {
    char magic[8];
    uint64_t key;
    uint32_t format;
    uint32_t length;
    uint64_t payload_hash;
};
static_assert(sizeof(entry_header) == 32);

constexpr uint64_t FNV_OFFSET = 0xcbf29ce484222325ull;
constexpr uint64_t FNV_PRIME = 0x100000001b3ull;

uint64_t fnv1a(uint64_t h, const void* data, size_t size) {
    const unsigned char* p = (const unsigned char*)data;
    for (size_t i = 0; i < size; i++) h = (h ^ p[i]) * FNV_PRIME;
    return h;
}

uint64_t hash_text(uint64_t h, const char* text) {
    if (text) h = fnv1a(h, text, strlen(text));
    const char end = 0;
    return fnv1a(h, &end, 1);
}

bool dir_resolved;
std::string cache_dir;

// Makes each missing folder of path; false when one cannot be made.
bool make_dirs(const std::string& path) {
    for (size_t i = 1; i <= path.size(); i++) {
        if (i < path.size() && path[i] != '/') continue;
        std::string prefix = path.substr(0, i);
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st = {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

const std::string& resolve_dir() {
    if (dir_resolved) return cache_dir;
    dir_resolved = true;
    // A relative XDG path is to be ignored, as the base directory rules say.
    const char* xdg = getenv("XDG_CACHE_HOME");
    const char* home = getenv("HOME");
    if (xdg && xdg[0] == '/')
        cache_dir = std::string(xdg) + "/tilecast/programs";
    else if (home && home[0] == '/')
        cache_dir = std::string(home) + "/.cache/tilecast/programs";
    return cache_dir;
}

std::string entry_path(uint64_t key) {
    char name[32];
    snprintf(name, sizeof(name), "/%016llx.bin", (unsigned long long)key);
    return resolve_dir() + name;
}

// Program binaries exist from GLES 3.0 and GL 4.1; WebGL has none, and a
// driver may offer no format at all.
bool binaries_supported() {
#ifdef __EMSCRIPTEN__
    return false;
#else
    if (!glad_glProgramBinary || !glad_glGetProgramBinary) return false;
    GLint formats = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    return formats > 0;
#endif
}

// Reads the whole of a regular file of at most max bytes; false otherwise.
bool read_file(const std::string& path, std::string* out, size_t max) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st = {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (size_t)st.st_size <= max;
    if (ok) out->resize((size_t)st.st_size);
    size_t got = 0;
    while (ok && got < out->size()) {
        ssize_t n = read(fd, out->data() + got, out->size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else got += (size_t)n;
    }
    close(fd);
    return ok;
}

bool write_all(int fd, const void* data, size_t size) {
    const char* p = (const char*)data;
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= (size_t)n;
    }
    return true;
}

}  // namespace

uint64_t program_cache_key(int32_t count, const char* const* parts) {
    uint64_t h = FNV_OFFSET;
    // A driver update may change what its binaries mean; it changes these too.
    const GLenum identity[] = {GL_VENDOR, GL_RENDERER, GL_VERSION, GL_SHADING_LANGUAGE_VERSION};
    for (GLenum name : identity) h = hash_text(h, (const char*)glGetString(name));
    for (int32_t i = 0; i < count; i++) h = hash_text(h, parts[i]);
    return h;
}

bool program_cache_load(GLuint program, uint64_t key) {
    if (resolve_dir().empty() || !binaries_supported()) return false;
    std::string data;
    if (!read_file(entry_path(key), &data, sizeof(entry_header) + MAX_BINARY_BYTES)) return false;
    if (data.size() < sizeof(entry_header)) return false;
    entry_header header;
    memcpy(&header, data.data(), sizeof(header));
    const char* payload = data.data() + sizeof(header);
    if (memcmp(header.magic, MAGIC, sizeof(MAGIC)) != 0 || header.key != key ||
        header.length != data.size() - sizeof(header) ||
        header.payload_hash != fnv1a(FNV_OFFSET, payload, header.length))
        return false;
    glProgramBinary(program, header.format, payload, (GLsizei)header.length);
    // The driver refuses a binary of another build of itself with an error
    // and an unlinked program; neither is the caller's problem.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    return linked != 0;
}

void program_cache_store(GLuint program, uint64_t key) {
    if (resolve_dir().empty() || !binaries_supported()) return;
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    GLint length = 0;
    glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (!linked || length <= 0 || (uint32_t)length > MAX_BINARY_BYTES) return;
    std::string binary((size_t)length, '\0');
    GLenum format = 0;
    GLsizei written = 0;
    glGetProgramBinary(program, length, &written, &format, binary.data());
    if (glGetError() != GL_NO_ERROR || written <= 0) return;
    binary.resize((size_t)written);
    if (!make_dirs(cache_dir)) return;

    entry_header header = {};
    memcpy(header.magic, MAGIC, sizeof(MAGIC));
    header.key = key;
    header.format = format;
    header.length = (uint32_t)written;
    header.payload_hash = fnv1a(FNV_OFFSET, binary.data(), binary.size());
    const std::string path = entry_path(key);
    char suffix[32];
    snprintf(suffix, sizeof(suffix), ".%ld.tmp", (long)getpid());
    const std::string temporary = path + suffix;
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    bool ok = write_all(fd, &header, sizeof(header)) && write_all(fd, binary.data(), binary.size());
    ok = close(fd) == 0 && ok;
    // No fsync: a torn entry after a crash fails its checks and is rebuilt.
    if (!ok || rename(temporary.c_str(), path.c_str()) != 0) unlink(temporary.c_str());
}

void program_cache_use_dir(const char* dir) {
    dir_resolved = dir != nullptr;
    cache_dir = dir ? dir : "";
}
