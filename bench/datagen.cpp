// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Frondel authors

#include "datagen.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A small generator of our own: the standard distributions differ between libraries, and the
// names must be the same everywhere.
class Rng
{
public:
    explicit Rng(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::size_t below(std::size_t n) { return std::size_t(next() % n); }
    double unit() { return double(next() >> 11) / double(1ull << 53); }
    bool chance(double p) { return unit() < p; }
    template <typename T> const T &pick(const std::vector<T> &v) { return v[below(v.size())]; }

private:
    std::uint64_t m_state;
};

const std::vector<std::string> &nouns()
{
    static const std::vector<std::string> v = {
        "beach",   "sunset",   "party",   "cat",       "dog",        "holiday", "wedding",
        "garden",  "mountain", "lake",    "city",      "snow",       "car",     "train",
        "flower",  "forest",   "river",   "castle",    "bridge",     "harbour", "boat",
        "market",  "museum",   "church",  "concert",   "birthday",   "kids",    "baby",
        "grandma", "picnic",   "camping", "hike",      "desert",     "island",  "tower",
        "street",  "night",    "rain",    "storm",     "sky",        "moon",    "stars",
        "horse",   "bird",     "fish",    "zoo",       "park",       "school",  "office",
        "kitchen", "dinner",   "cake",    "wallpaper", "screenshot", "scan",    "poster",
        "comic",   "anime",    "model",   "portrait",  "landscape",  "macro",   "sport",
        "race",    "football", "tennis",  "ski",       "surf",       "valley",  "canyon",
        "glacier", "volcano",  "temple",  "palace",    "village",    "farm",    "cow",
        "sheep",   "tree",     "autumn"};
    return v;
}

const std::vector<std::string> &adjectives()
{
    static const std::vector<std::string> v = {
        "red",    "old",    "summer", "winter",  "paris",  "rome",  "family", "best",
        "new",    "my",     "our",    "big",     "little", "happy", "crazy",  "blue",
        "green",  "golden", "misty",  "early",   "late",   "first", "last",   "nice",
        "berlin", "london", "tokyo",  "alps",    "spring", "funny", "cute",   "wild",
        "dark",   "bright", "retro",  "vintage", "hd",     "misc",  "random", "lovely"};
    return v;
}

std::string capitalised(std::string s)
{
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z')
        s[0] = char(s[0] - 32);
    return s;
}

std::string upper(std::string s)
{
    for (char &c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
    return s;
}

std::string lower(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return s;
}

std::string digits(std::size_t value, int width)
{
    std::string s = std::to_string(value);
    return s.size() < size_t(width) ? std::string(size_t(width) - s.size(), '0') + s : s;
}

std::string extension(Rng &rng)
{
    static const std::vector<std::string> exts = {".jpg",  ".jpg", ".jpg", ".jpg", ".JPG",
                                                  ".jpeg", ".png", ".png", ".gif", ".webp"};
    return rng.pick(exts);
}

std::string letters(Rng &rng, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += char('a' + rng.below(26));
    return s;
}

std::uint32_t smallSize(Rng &rng)
{
    return std::uint32_t(32 + rng.below(993)); // 32 to 1024 bytes
}

// Series lengths from 2 to 200, most of them short.
std::size_t seriesLength(Rng &rng)
{
    return 2 + std::size_t(198.0 * std::pow(rng.unit(), 3.2));
}

// A word-based series prefix in one of the ways people name their pictures. The prefix is
// the text before the first digit, so every form ends where the counter starts.
std::string wordPrefix(Rng &rng)
{
    const std::string n = rng.pick(nouns());
    const std::string a = rng.pick(adjectives());
    switch (rng.below(10)) {
    case 0:
    case 1:
        return n; // beach001.jpg
    case 2:
        return capitalised(n); // Beach001.jpg
    case 3:
        return upper(n); // BEACH001.jpg
    case 4:
        return a + "_" + n; // summer_beach001.jpg
    case 5:
        return "my " + a + " " + n + " "; // my red car 001.jpg
    case 6:
        return capitalised(a) + capitalised(n); // SummerBeach001.jpg
    case 7:
        return a + "-" + n + "-"; // old-car-001.jpg
    case 8:
        return n + " ("; // beach (1).jpg
    default:
        return capitalised(a) + " " + n + " "; // Paris night 001.jpg
    }
}

struct Series
{
    std::string prefix;
    std::string suffix; // after the counter, before the extension
    int width;          // counter width; 0 = no padding
    std::size_t first;  // first counter value
};

void addSeries(GenSet &set, Rng &rng, const Series &s, std::size_t length)
{
    const std::string ext = extension(rng);
    for (std::size_t i = 0; i < length; ++i)
        set.files.push_back(
            {s.prefix + digits(s.first + i, s.width) + s.suffix + ext, smallSize(rng)});
    set.groupPrefixes.push_back(s.prefix);
}

} // namespace

GenSet generateSource(std::size_t count, std::size_t singles, std::uint64_t seed)
{
    Rng rng(seed);
    GenSet set;
    std::set<std::string> usedPrefixes; // in lower case: series must not interleave by accident

    const std::size_t seriesTarget = count > singles ? count - singles : 0;
    auto room = [&] { return set.files.size() < seriesTarget; };
    auto clip = [&](std::size_t n) { return std::min(n, seriesTarget - set.files.size()); };

    // Camera and phone dumps: one long series each.
    const std::vector<Series> cameras = {{"IMG_", "", 4, 1000},
                                         {"DSC", "", 5, 1},
                                         {"DSCN", "", 4, 1},
                                         {"P", "", 7, 1010001},
                                         {"SAM_", "", 4, 1},
                                         {"PICT", "", 4, 1},
                                         {"DSCF", "", 4, 1},
                                         {"IMG-", "-WA0001", 8, 20190704},
                                         {"Screenshot_", "-120000", 8, 20200101},
                                         {"MVC-", "F", 3, 1}};
    for (const Series &s : cameras) {
        if (!room())
            break;
        usedPrefixes.insert(lower(s.prefix));
        addSeries(set, rng, s, clip(200));
    }
    // Plain numbers: their prefix is their first digit.
    for (std::size_t i = 1; i <= 150 && room(); ++i)
        set.files.push_back({std::to_string(i) + ".jpg", smallSize(rng)});

    // A few series in other scripts, and one in a legacy 8-bit encoding whose names are not
    // valid UTF-8.
    const std::vector<std::string> foreign = {"\xC3\xA9t\xC3\xA9 ",
                                              "Stra\xC3\x9F"
                                              "e",
                                              "\xC3\x85lesund_",
                                              "caf\xC3\xA9 ",
                                              "\xE6\x9D\xB1\xE4\xBA\xAC",
                                              "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 "};
    for (const std::string &p : foreign) {
        if (!room())
            break;
        usedPrefixes.insert(lower(p));
        addSeries(set, rng, {p, "", 3, 1}, clip(2 + rng.below(60)));
    }
    if (room()) {
        usedPrefixes.insert("\xE9t\xE9_latin ");
        addSeries(set, rng, {"\xE9t\xE9_latin ", "", 2, 1}, clip(12));
    }

    // Pairs of series whose prefixes differ only in letter case: in a listing sorted without
    // regard to case they interleave, so every one of their files has unlike neighbours.
    for (int i = 0; i < 6 && room(); ++i) {
        const std::string n = nouns()[size_t(i) * 7 % nouns().size()] + "pic";
        if (!usedPrefixes.insert(n).second)
            continue;
        const std::size_t len = 5 + rng.below(15);
        addSeries(set, rng, {n, "", 3, 1}, clip(len));
        addSeries(set, rng, {capitalised(n), "", 3, 1}, clip(len));
    }

    // The bulk: word series until the wanted count is reached. The word forms give some 16,000
    // prefixes, enough for about 800,000 files; once draws keep colliding, a prefix gets a
    // made-up word in front ("qwxe_summer_beach001.jpg"), so that any count can be reached.
    // Below that point the names are the same as without this rule.
    int collisions = 0;
    while (room()) {
        std::string p = wordPrefix(rng);
        if (collisions >= 40)
            p = letters(rng, 4) + "_" + p;
        if (!usedPrefixes.insert(lower(p)).second) {
            ++collisions;
            continue;
        }
        collisions = 0;
        const int width = rng.chance(0.2) ? 0 : (rng.chance(0.7) ? 3 : 4);
        addSeries(set, rng, {p, p.back() == '(' ? ")" : "", width, 1}, clip(seriesLength(rng)));
    }

    // One-off names: "sunset over the lake.jpg" style, each unique, no digit in the base name.
    std::set<std::string> usedSingles;
    while (set.files.size() < count) {
        std::string base;
        switch (rng.below(4)) {
        case 0:
            base = rng.pick(adjectives()) + " " + rng.pick(nouns()) + " " + letters(rng, 4);
            break;
        case 1:
            base = capitalised(rng.pick(nouns())) + "_" + letters(rng, 5);
            break;
        case 2:
            base = rng.pick(nouns()) + "-" + rng.pick(nouns()) + "-" + letters(rng, 3);
            break;
        default:
            base = upper(letters(rng, 6));
            break;
        }
        if (!usedSingles.insert(lower(base)).second || usedPrefixes.count(lower(base)))
            continue;
        set.files.push_back({base + extension(rng), smallSize(rng)});
        set.singleKeys.push_back(base);
    }
    return set;
}

std::vector<GenFolder> generateFolders(const GenSet &source, std::size_t count, std::uint64_t seed)
{
    Rng rng(seed);
    std::vector<GenFolder> folders;
    std::set<std::string> used;
    auto add = [&](const std::string &name) {
        if (folders.size() >= count || name.empty() || !used.insert(name).second)
            return;
        GenFolder f;
        f.name = name;
        const std::size_t files = rng.below(21);
        for (std::size_t i = 0; i < files; ++i)
            f.files.push_back({name + digits(i + 1, 3) + ".jpg", smallSize(rng)});
        folders.push_back(std::move(f));
    };
    // Half of the one-off names already have a folder of their own.
    for (std::size_t i = 0; i < source.singleKeys.size(); i += 2)
        add(source.singleKeys[i]);
    // Earlier runs left folders for many of the series.
    for (std::size_t i = 0; i < source.groupPrefixes.size() && folders.size() < count * 7 / 10; ++i)
        add(source.groupPrefixes[i]);
    add("Alown");
    while (folders.size() < count)
        add(rng.pick(adjectives()) + " " + rng.pick(nouns()) + " " + letters(rng, 5));
    return folders;
}

void writeFiles(const std::filesystem::path &folder, const std::vector<GenFile> &files)
{
    std::string buffer;
    for (const GenFile &f : files) {
        const std::filesystem::path p = folder / f.name;
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            throw std::runtime_error("cannot create " + p.string() + ": " + std::strerror(errno));
        // Content that differs per file, cheap to make.
        buffer.assign(f.size, '\0');
        std::uint32_t x = std::uint32_t(std::hash<std::string>{}(f.name)) | 1u;
        for (char &c : buffer) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            c = char(x);
        }
        const ssize_t n = ::write(fd, buffer.data(), buffer.size());
        ::close(fd);
        if (n != ssize_t(buffer.size()))
            throw std::runtime_error("cannot write " + p.string());
    }
}

void linkFiles(const std::filesystem::path &from, const std::filesystem::path &to,
               const std::vector<GenFile> &files)
{
    for (const GenFile &f : files) {
        const std::filesystem::path a = from / f.name;
        const std::filesystem::path b = to / f.name;
        if (::link(a.c_str(), b.c_str()) != 0)
            throw std::runtime_error("cannot link " + b.string() + ": " + std::strerror(errno));
    }
}

void writeFolders(const std::filesystem::path &root, const std::vector<GenFolder> &folders)
{
    std::filesystem::create_directories(root);
    for (const GenFolder &f : folders) {
        std::filesystem::create_directory(root / f.name);
        writeFiles(root / f.name, f.files);
    }
}
