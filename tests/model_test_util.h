// Helpers of the model file tests: the committed fixtures, file bytes, log
// capture and a field-by-field mesh comparison.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/object.h"
#include "platform/log.h"
#include "platform/platform.h"

// The tests' source folder. A relative source path is relative to the
// build folder, the parent of the test program's bin folder.
inline std::filesystem::path TestsFolder() {
    // __FILE__ is spelled the way the compiler was given the path, so it can be relative and then
    // says nothing about the folder the test runs in.
    std::filesystem::path here = __FILE__;
    char bin[PLATFORM_PATH_CHARS];
    // The first parent_path strips a trailing separator and the second goes up a folder: "/b/bin/"
    // becomes "/b/bin", then "/b". Without that separator the result would be one folder higher.
    // If the module folder can't be had, the path stays relative.
    if (here.is_relative() && PlatformGetModuleFolder(bin, sizeof bin))
        here = std::filesystem::path(bin).parent_path().parent_path() / here;
    return here.parent_path();
}

// tests/fixtures/models/<name>, made by tools/make_model_fixtures.py.
inline std::string ModelFixture(const std::string& name) {
    return (TestsFolder() / "fixtures" / "models" / name).string();
}

// A file that can't be opened fails the test but still returns an empty vector, so the caller runs
// on; an empty file gives the same vector without a failure.
inline std::vector<uint8_t> FileBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        ADD_FAILURE() << "cannot read " << path;
        return bytes;
    }
    uint8_t buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    return bytes;
}

// ASSERT_NE needs a void function and leaves just this one: after a failed open the calling test
// runs on.
inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    // Opening with "wb" has already emptied the file, so no bytes means no work, and a possibly
    // null data() is kept from fwrite.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// Catches the engine's log lines for the life of the record; the once-only
// keys are forgotten first so that earlier tests hide nothing.
struct LogCapture {
    // The sink is a plain function with no argument for a target, so the lines go to one static
    // list shared by all records. Keep one record alive at a time: a second clears the first's
    // lines, and its end switches the sink off for both.
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }
    static void Catch(int, const char* line) { Lines().push_back(line); }
    LogCapture() {
        Lines().clear();
        ClearLogOnce();
        SetLogSink(Catch);
    }
    ~LogCapture() { SetLogSink(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    // Counts the lines that hold the part; a line holding it twice counts once.
    int Count(const std::string& part) const {
        int count = 0;
        for (const std::string& line : Lines()) count += line.find(part) != std::string::npos;
        return count;
    }
    size_t Size() const { return Lines().size(); }
};

// Null and a count of zero both give an empty vector, so a missing array equals one without
// elements, and a null is never read.
template <typename T>
std::vector<T> Values(const T* data, int64_t count) {
    if (!data || count <= 0) return {};
    return std::vector<T>(data, data + count);
}

// Every field of every surface and group, the surface name apart (callers
// say what it must be).
inline void ExpectSameMesh(const cObject& a, const cObject& b) {
    // The counts are asserted before the loops because b is indexed with a's counts. A failed
    // assert leaves this helper, not the calling test.
    ASSERT_EQ(a.surfaceCount, b.surfaceCount);
    for (int32_t s = 0; s < a.surfaceCount; ++s) {
        SCOPED_TRACE("surface " + std::to_string(s));
        const cSurface& x = a.surfaces[s];
        const cSurface& y = b.surfaces[s];
        ASSERT_EQ(x.vertexCount, y.vertexCount);
        ASSERT_EQ(x.texCoordCount, y.texCoordCount);
        ASSERT_EQ(x.groupCount, y.groupCount);
        EXPECT_EQ(Values(x.positions, x.vertexCount * 3), Values(y.positions, y.vertexCount * 3));
        EXPECT_EQ(Values(x.vertexNormals, x.vertexCount * 3),
                  Values(y.vertexNormals, y.vertexCount * 3));
        EXPECT_EQ(Values(x.texCoords, x.texCoordCount * 2),
                  Values(y.texCoords, y.texCoordCount * 2));
        EXPECT_EQ(x.inView, y.inView);
        EXPECT_EQ(x.blendMode, y.blendMode);
        // Compared as bytes, so 0.0 and -0.0 differ here, while the vectors above treat them as
        // equal.
        EXPECT_EQ(0, std::memcmp(x.localBox, y.localBox, sizeof(x.localBox)));
        for (int32_t g = 0; g < x.groupCount; ++g) {
            SCOPED_TRACE("group " + std::to_string(g));
            const cFaceGroup& p = x.faceGroups[g];
            const cFaceGroup& q = y.faceGroups[g];
            ASSERT_EQ(p.faceCount, q.faceCount);
            EXPECT_EQ(Values(p.indices, p.faceCount * 3), Values(q.indices, q.faceCount * 3));
            EXPECT_EQ(Values(p.faceNormals, p.faceCount * 3),
                      Values(q.faceNormals, q.faceCount * 3));
            EXPECT_EQ(Values(p.ambient, 4), Values(q.ambient, 4));
            EXPECT_EQ(Values(p.diffuse, 4), Values(q.diffuse, 4));
            EXPECT_EQ(Values(p.specular, 4), Values(q.specular, 4));
            EXPECT_EQ(p.shininess, q.shininess);
            EXPECT_EQ(Values(p.shininessExtra, 3), Values(q.shininessExtra, 3));
            EXPECT_EQ(p.baseTexture, q.baseTexture);
            EXPECT_EQ(p.bumpTexture, q.bumpTexture);
            EXPECT_EQ(p.normalMap, q.normalMap);
            EXPECT_EQ(p.lightmap, q.lightmap);
            EXPECT_EQ(p.transparent, q.transparent);
            // Both must have corners or both lack them; only then is memcmp given two real arrays,
            // three corners to a face.
            ASSERT_EQ(p.lightmapCorners == nullptr, q.lightmapCorners == nullptr);
            if (p.lightmapCorners) {
                EXPECT_EQ(
                    0, std::memcmp(p.lightmapCorners, q.lightmapCorners,
                                   sizeof(cLightmapCorner) * 3 * static_cast<size_t>(p.faceCount)));
            }
        }
    }
}
