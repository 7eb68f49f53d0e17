// Recent maps: a small list in memory, read from and written to one text
// file in the user's config folder (written through a temporary and a
// rename, so a failed write leaves the old list whole).
#include "recent_files.hpp"

#include "util.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A line longer than any path the system takes is no path: the file is not ours.
constexpr size_t RECENT_LINE_MAX = PATH_MAX;

std::vector<std::string> paths;

// XDG's rule: a relative XDG_CONFIG_HOME is to be ignored.
bool config_dir(std::string* out) {
    const char* xdg = getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
        *out = std::string(xdg) + "/tilecast";
        return true;
    }
    const char* home = getenv("HOME");
    if (!home || !home[0]) return false;
    *out = std::string(home) + "/.config/tilecast";
    return true;
}

// mkdir -p of the folder (its parents may not exist on a fresh account).
bool make_dirs(const std::string& dir) {
    for (size_t at = dir.find('/', 1);; at = dir.find('/', at + 1)) {
        const std::string part = dir.substr(0, at);  // the whole path at the end
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        if (at == std::string::npos) return true;
    }
}

void save() {
    std::string dir;
    if (!config_dir(&dir)) return;
    if (!make_dirs(dir)) {
        printf("recent maps not kept: cannot make %s: %s\n", dir.c_str(), strerror(errno));
        return;
    }
    // The temporary is this process's own: two programs saving at once each
    // rename a whole list, never one mixed of both.
    const std::string file = dir + "/recent", temporary = file + ".tmp." + std::to_string(getpid());
    FILE* f = fopen(temporary.c_str(), "w");
    bool ok = f != nullptr;
    for (size_t i = 0; ok && i < paths.size(); i++) ok = fprintf(f, "%s\n", paths[i].c_str()) > 0;
    if (f && fclose(f) != 0) ok = false;
    if (ok && rename(temporary.c_str(), file.c_str()) != 0) ok = false;
    if (!ok) {
        printf("recent maps not kept: cannot write %s: %s\n", file.c_str(), strerror(errno));
        remove(temporary.c_str());
    }
}

}  // namespace

bool recent_files_path(char* out, size_t size) {
    std::string dir;
    if (!config_dir(&dir)) return false;
    snprintf(out, size, "%s/recent", dir.c_str());
    return true;
}

void recent_files_load() {
    paths.clear();
    char file[PATH_MAX + 32];
    if (!recent_files_path(file, sizeof file)) return;
    FILE* f = fopen(file, "rb");
    if (!f) {
        // The first run has none: that is no fault, but it is said once.
        printf("recent maps: none yet (%s: %s)\n", file, strerror(errno));
        return;
    }
    std::vector<std::string> read;
    std::string line;
    const char* problem = nullptr;
    for (int c; !problem && (c = fgetc(f)) != EOF;) {
        if (c == '\n') {
            if (!line.empty()) read.push_back(line);
            line.clear();
        } else if (c == 0 || c == '\r') {
            problem = "it is not a list of paths";
        } else if (line.size() >= RECENT_LINE_MAX) {
            problem = "a line is longer than any path";
        } else {
            line.push_back((char)c);
        }
    }
    if (!problem && !line.empty()) read.push_back(line);
    if (!problem && ferror(f)) problem = strerror(errno);
    fclose(f);
    for (const std::string& path : read) {
        strview view;
        to_strview_buffer(&view, path.data(), path.size());
        if (!problem && !utf8_is_valid(&view)) problem = "it is not UTF-8 text";
    }
    if (problem) {
        printf("recent maps: %s ignored: %s\n", file, problem);
        return;
    }
    for (const std::string& path : read)
        if ((int32_t)paths.size() < RECENT_FILES_MAX) paths.push_back(path);
}

// Kept absolute, so the list still finds the map from another folder; a path
// the system cannot resolve (a file just removed) is kept as given.
void recent_files_add(const char* path) {
    if (!path || !path[0]) return;
    char resolved[PATH_MAX];
    const std::string entry = realpath(path, resolved) ? resolved : path;
    for (size_t i = 0; i < paths.size(); i++)
        if (paths[i] == entry) {
            paths.erase(paths.begin() + (long)i);
            break;
        }
    paths.insert(paths.begin(), entry);
    if ((int32_t)paths.size() > RECENT_FILES_MAX) paths.resize(RECENT_FILES_MAX);
    save();
}

int32_t recent_files_count() {
    return (int32_t)paths.size();
}

const char* recent_files_get(int32_t i) {
    return i >= 0 && i < (int32_t)paths.size() ? paths[(size_t)i].c_str() : "";
}

void recent_files_clear() {
    paths.clear();
}
