// Map files: the format a path's extension names, reading a whole file
// safely, the atomic save that replaces a file only once the new text is on
// disk, and the conversion the command line offers. The formats themselves
// are map_text.cpp's and map_tiled.cpp's.
#include "map.hpp"

#include "map_internal.hpp"
#include "map_tiled.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// --- format choice ---

static bool map_file_ends_with(const char* path, const char* suffix) {
    size_t path_len = strlen(path), suffix_len = strlen(suffix);
    if (path_len < suffix_len) return false;
    for (size_t i = 0; i < suffix_len; i++)
        if (tolower((unsigned char)path[path_len - suffix_len + i]) != suffix[i]) return false;
    return true;
}

map_format map_format_of_path(const char* path) {
    if (map_file_ends_with(path, ".tmx")) return MAP_FORMAT_TMX;
    if (map_file_ends_with(path, ".tmj") || map_file_ends_with(path, ".json")) return MAP_FORMAT_TMJ;
    return MAP_FORMAT_TEXT;
}

// --- saving ---

constexpr int32_t MAP_MAX_LINK_HOPS = 40;  // as the kernel's own limit before ELOOP

// dir + name in a new malloc'd string, dir being everything up to the last '/'
// of path ("" when it has none).
static char* map_path_beside(const char* path, const char* name) {
    const char* slash = strrchr(path, '/');
    size_t dir_len = slash ? (size_t)(slash - path) + 1 : 0;
    size_t name_len = strlen(name);
    auto* out = static_cast<char*>(emalloc(dir_len + name_len + 1));
    memcpy(out, path, dir_len);
    memcpy(out + dir_len, name, name_len + 1);
    return out;
}

// The file a save replaces: path, or where its chain of symbolic links ends,
// so saving through a link rewrites the link's target and keeps the link. A
// link to a missing file gives that file's path: the save creates it.
static char* map_save_target(const char* path, int* error) {
    char* current = strdup(path);
    if (!current) die("out of memory copying a path");
    for (int32_t hop = 0;; hop++) {
        struct stat info;
        if (lstat(current, &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        if (hop == MAP_MAX_LINK_HOPS) {
            *error = ELOOP;
            free(current);
            return nullptr;
        }
        size_t capacity = (size_t)info.st_size + 1;
        if (capacity < 256) capacity = 256;  // some file systems report 0 for a link's size
        char* link = nullptr;
        ssize_t length = 0;
        for (;;) {
            link = static_cast<char*>(erealloc(link, capacity));
            length = readlink(current, link, capacity);
            if (length < 0 || (size_t)length < capacity) break;
            capacity *= 2;
        }
        if (length < 0) {
            *error = errno;
            free(link);
            free(current);
            return nullptr;
        }
        link[length] = 0;
        char* next = link[0] == '/' ? strdup(link) : map_path_beside(current, link);
        free(link);
        free(current);
        if (!next) die("out of memory copying a path");
        current = next;
    }
}

constexpr const char* MAP_SAVE_TEMP_PREFIX = ".tilecast-save-";

// Temporary files of saves whose process died before its rename (kill -9, a
// power cut) would pile up beside the map, each as large as it. Only names of
// our own form are touched, only regular files, and only where no process of
// that id runs: a live one (this program's other windows, or an unrelated
// process that reused the id) keeps its file, which at worst stays behind.
static void map_remove_stale_temps(const char* target) {
#ifndef __EMSCRIPTEN__
    char* folder = map_path_beside(target, "");
    DIR* dir = opendir(folder[0] ? folder : ".");
    if (!dir) {
        free(folder);
        return;
    }
    const size_t prefix_len = strlen(MAP_SAVE_TEMP_PREFIX);
    while (const dirent* entry = readdir(dir)) {
        if (strncmp(entry->d_name, MAP_SAVE_TEMP_PREFIX, prefix_len) != 0) continue;
        long pid = 0, attempt = 0;
        int used = 0;
        if (sscanf(entry->d_name + prefix_len, "%ld-%ld%n", &pid, &attempt, &used) != 2 || pid <= 0 ||
            entry->d_name[prefix_len + (size_t)used] != 0 || pid == (long)getpid())
            continue;
        if (kill((pid_t)pid, 0) == 0 || errno != ESRCH) continue;
        char* leftover = map_path_beside(target, entry->d_name);
        struct stat info;
        if (lstat(leftover, &info) == 0 && S_ISREG(info.st_mode)) unlink(leftover);
        free(leftover);
    }
    closedir(dir);
    free(folder);
#else
    (void)target;  // one process in a page: nothing else saves beside it
#endif
}

// The text goes to a temporary file in the target's folder, which then
// replaces the target by a rename: a failed or short write never destroys the
// map file already there. The temporary name does not grow with the target's,
// so any name the system allows can be saved. A read-only target is refused
// rather than replaced, as writing it in place would be.
const char* map_save(const map* m, const char* path) {
    // The text first: a map the format cannot hold fails before any file exists.
    // Our own format cannot fail, so it is formatted as it is written instead,
    // through a small buffer; Tiled's formats are built whole.
    uint64_t length = 0;
    char* text = nullptr;
    if (map_format_of_path(path) == MAP_FORMAT_TEXT) {
        map_problem[0] = 0;
    } else {
        text = map_export_as(m, path, &length);
        if (!text) return map_last_problem();
    }
    int error = 0;
    char* target = map_save_target(path, &error);
    if (!target) {
        free(text);
        return strerror(error);
    }
    struct stat info;
    bool exists = stat(target, &info) == 0;
    const char* refusal = nullptr;
    if (exists && S_ISDIR(info.st_mode))
        refusal = "is a directory";
    else if (exists && !S_ISREG(info.st_mode))
        refusal = "is not a regular file";  // a rename would replace a device or FIFO node
    else if (exists && access(target, W_OK) != 0)
        refusal = strerror(errno);
    if (refusal) {
        free(text);
        free(target);
        return refusal;
    }

    char* temp = nullptr;
    int fd = -1;
    for (int32_t attempt = 0; attempt < 100 && fd < 0; attempt++) {
        char name[64];
        snprintf(name, sizeof name, "%s%ld-%d", MAP_SAVE_TEMP_PREFIX, (long)getpid(), (int)attempt);
        free(temp);
        temp = map_path_beside(target, name);
        fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        error = errno;
        free(text);
        free(temp);
        free(target);
        return strerror(error);
    }
    if (exists) {
        // Owner and group can only be kept where the system allows it; the
        // permission bits always can. chown first: it may clear set-id bits.
        int chown_result = fchown(fd, info.st_uid, info.st_gid);
        (void)chown_result;
        if (fchmod(fd, info.st_mode & 07777) != 0) error = errno;
    }
    if (!error) error = text ? map_write_all(fd, text, length) : map_write_text(m, fd, path);
    free(text);
    if (!error && fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && !error) error = errno;
    if (!error && rename(temp, target) != 0) error = errno;
    if (error) unlink(temp);
    if (!error) map_remove_stale_temps(target);
    free(temp);
    free(target);
    return error ? strerror(error) : nullptr;
}

// --- reading ---

// The file opened for reading and its size, or -1. The open never blocks (a
// FIFO would wait for a writer) and only regular files are read: /dev/zero or
// a terminal would never end. A file that cannot be opened is reported with
// the system's reason, as every other refusal is.
static int map_open_file(const char* path, int64_t* size, int64_t max_bytes) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        map_report("cannot open map file %s: %s", path, strerror(errno));
        return -1;
    }
    struct stat info;
    const char* refusal = nullptr;
    if (fstat(fd, &info) != 0)
        refusal = strerror(errno);
    else if (S_ISDIR(info.st_mode))
        refusal = "is a directory";
    else if (!S_ISREG(info.st_mode))
        refusal = "is not a regular file";
    if (refusal) {
        map_report("map %s: %s", path, refusal);
        close(fd);
        return -1;
    }
    if (info.st_size > max_bytes) {
        map_report("map %s: %lld bytes, more than the %lld a map file may hold", path, (long long)info.st_size,
                   (long long)max_bytes);
        close(fd);
        return -1;
    }
    *size = info.st_size;
    return fd;
}

// The whole file in one malloc'd block (*size bytes, plus a NUL), or null.
// The size from fstat bounds the read: a file that grows meanwhile is read as
// it was, one that shrinks as it is.
static uint8_t* map_read_file(const char* path, int64_t* size, int64_t max_bytes) {
    int64_t file_bytes = 0;
    int fd = map_open_file(path, &file_bytes, max_bytes);
    if (fd < 0) return nullptr;
    auto* text = static_cast<uint8_t*>(malloc((size_t)file_bytes + 1));
    if (!text) {
        map_report("map %s: out of memory for %lld bytes", path, (long long)file_bytes);
        close(fd);
        return nullptr;
    }
    int64_t got = 0;
    while (got < file_bytes) {
        ssize_t n = read(fd, text + got, (size_t)(file_bytes - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            map_report("map %s: %s", path, strerror(errno));
            free(text);
            close(fd);
            return nullptr;
        }
        if (n == 0) break;
        got += n;
    }
    close(fd);
    text[got] = 0;
    *size = got;
    return text;
}

// What the last map_load read but the map does not keep (a Tiled file's).
static map_tiled_dropped map_dropped;

const char* map_last_dropped(int32_t* count) {
    if (count) *count = map_dropped.count;
    return map_dropped.list.c_str();
}

// Our format is read from the file a block at a time; Tiled's whole, for
// their parsers.
map* map_load(const char* path) {
    map_problem[0] = 0;
    map_dropped = map_tiled_dropped();
    map_format format = map_format_of_path(path);
    if (format == MAP_FORMAT_TEXT) {
        int64_t file_bytes = 0;
        int fd = map_open_file(path, &file_bytes, MAP_MAX_FILE_BYTES);
        if (fd < 0) return nullptr;
        map* m = map_text_read_file(path, fd, file_bytes);
        close(fd);
        return m;
    }
    int64_t size = 0;
    uint8_t* text = map_read_file(path, &size, MAP_TILED_MAX_FILE_BYTES);
    if (!text) return nullptr;
    char problem[sizeof map_problem];
    map* m = map_tiled_parse(reinterpret_cast<const char*>(text), (size_t)size, format, path, problem, sizeof problem,
                             &map_dropped);
    if (!m) map_report("%s", problem);
    free(text);
    return m;
}

// --- conversion ---

// Formats follow the extensions, as in the editor; the same reader and the same
// safe save, so a conversion refuses exactly what a Load or Save would.
int map_convert(const char* in, const char* out) {
    map* m = map_load(in);
    if (!m) return 1;  // map_load printed why
    const char* reason = map_save(m, out);
    map_free(m);
    if (reason) {
        printf("Error saving file: %s: %s\n", out, reason);
        return 1;
    }
    int32_t dropped = 0;
    const char* list = map_last_dropped(&dropped);
    if (dropped)
        printf("map %s: %s leaves out %d thing%s Tilecast does not keep: %s\n", in, out, dropped,
               dropped == 1 ? "" : "s", list);
    return 0;
}

bool map_path_is_writable_format(const char* path) {
    if (map_format_of_path(path) != MAP_FORMAT_TEXT) return true;
    const char* name = strrchr(path, '/');
    name = name ? name + 1 : path;
    const char* dot = strrchr(name, '.');
    // Our own format: ".txt", ".map" or no extension at all (a leading dot is
    // a hidden file's name, not an extension).
    return !dot || dot == name || map_file_ends_with(path, ".txt") || map_file_ends_with(path, ".map");
}

char* map_export_as(const map* m, const char* path, uint64_t* len) {
    map_problem[0] = 0;
    map_format format = map_format_of_path(path);
    if (format == MAP_FORMAT_TEXT) return map_export(m, len, path);
    return map_tiled_export(m, format, path, len, map_problem, sizeof map_problem);
}
