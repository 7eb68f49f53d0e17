// libFuzzer target for the string views: any bytes split into tokens at a
// delimiter set chosen by the first byte; every token stays inside its source,
// and the number parsers agree with an exact reference on what they accept.
#include "util.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The integer contract: "-"? digits* (empty is 0, a lone "-" is not), within int32.
bool reference_int(const std::string& s, int32_t* value) {
    size_t i = 0;
    bool negative = !s.empty() && s[0] == '-';
    if (negative) i = 1;
    if (negative && s.size() == 1) return false;
    __int128 v = 0;
    for (; i < s.size(); i++) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
        if (v > (__int128)1 << 40) return false;  // far out of range already
    }
    if (negative) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    *value = (int32_t)v;
    return true;
}

// The decimal contract: "-"? digits* ("." digits*)? with at least one digit
// and an integer part within int32.
bool reference_float_shape(const std::string& s) {
    size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
    int digits = 0, points = 0;
    std::string whole;
    for (; i < s.size(); i++) {
        if (s[i] == '.') {
            if (++points > 1) return false;
        } else if (s[i] >= '0' && s[i] <= '9') {
            digits++;
            if (!points) whole += s[i];
        } else {
            return false;
        }
    }
    // The integer part's range counts its sign; no integer digits is 0.
    const bool negative = !s.empty() && s[0] == '-';
    int32_t unused;
    return (digits > 0 || s.empty()) && reference_int((negative ? "-" : "") + (whole.empty() ? "0" : whole), &unused);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const char* const delimiter_sets[] = {" ", "=", " =", "\n", ",;", "\t \r"};
    const char* delimiters = delimiter_sets[data[0] % (sizeof delimiter_sets / sizeof *delimiter_sets)];
    strview rest;
    to_strview_buffer(&rest, data + 1, size - 1);
    const uint8_t* begin = data + 1;
    const uint8_t* end = data + size;
    for (int guard = 0; guard <= (int)size; guard++) {
        strview token;
        const uint8_t* before = rest.begin;
        strview_token(&token, &rest, delimiters);
        if (token.begin < begin || token.end > end || token.begin > token.end) abort();
        if (rest.begin < before || rest.begin > end || rest.end != end) abort();
        const std::string text(reinterpret_cast<const char*>(token.begin), (size_t)(token.end - token.begin));
        for (char c : text)
            if (c && strchr(delimiters, c)) abort();  // a token never holds a delimiter

        int32_t got = 0, expected = 0;
        const bool ok = strview_int(&token, &got) != 0;
        if (ok != reference_int(text, &expected) || (ok && got != expected)) abort();

        float decimal = 0.0f;
        const bool decimal_ok = strview_float(&token, &decimal) != 0;
        if (decimal_ok != reference_float_shape(text)) abort();
        if (decimal_ok) {
            const double exact = text.empty() ? 0.0 : strtod(text.c_str(), nullptr);
            if (!std::isfinite(decimal) || std::fabs(decimal - exact) > 1e-3 * std::fmax(1.0, std::fabs(exact)))
                abort();
        }

        char* copy = strview_str(&token);
        if (strlen(copy) > text.size() || memcmp(copy, text.data(), strlen(copy)) != 0) abort();
        if (strlen(copy) == text.size() && strview_cmp(&token, copy) != 0) abort();
        free(copy);
        if (rest.begin == rest.end || rest.begin == before) break;
    }
    return 0;
}
