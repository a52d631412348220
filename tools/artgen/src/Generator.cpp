/*
 * Turns a loaded manifest into files on disk. The entry point makes one job for each wanted asset,
 * and a pool of threads takes the jobs from a shared counter; a job builds its data in memory,
 * encodes it where needed and writes it below the output folder. The jobs share the manifest, the
 * options and one text renderer, and report trouble as false plus a message. After a full run
 * without errors, and once the threads have joined, files that dropped out of the manifest are
 * removed.
 */
#include "Generator.h"

#include "Fish.h"
#include "Output.h"
#include "Pictures.h"
#include "Text.h"
#include "Writers.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace artgen {

namespace {

using Job = std::function<bool(std::string&)>;

// An empty `dir` leaves the name relative to the working folder. A slash is added just where `dir`
// does not end in one.
std::string join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string fileName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool writePicture(const std::string& path, const Canvas& c, std::string& error) {
    std::vector<uint8_t> png;
    if (!encodePng(c.width(), c.height(), c.toRGBA8(), png, error)) return false;
    return writeFile(path, png, error);
}

// y down from the top left → y up from the centre, counter-clockwise.
std::vector<P> toBodySpace(const std::vector<P>& poly, int w, int h) {
    std::vector<P> out;
    // In a 100 × 60 picture, (0, 0) becomes (-50, 30) and (100, 60) becomes (50, -30).
    for (const P& q : poly)
        out.push_back({q.x - w / 2.f, h / 2.f - q.y});
    // Twice the signed area, positive when the points run counter-clockwise with y up. Flipping y
    // turns the winding round, so the order has to be tested after the move. For an empty polygon
    // `j` wraps round, but the loop body does not run.
    float area = 0;
    for (size_t i = 0, j = out.size() - 1; i < out.size(); j = i++)
        area += out[j].x * out[i].y - out[i].x * out[j].y;
    if (area < 0) std::reverse(out.begin(), out.end());
    return out;
}

bool writeSheet(const SheetAsset& s, const Manifest& m, TextRenderer& text, const std::string& outDir,
                std::string& error) {
    // One picture per distinct key; aliases share its rectangle.
    std::vector<const FrameSpec*> pictures;
    // Maps a key to an index in `pictures`, and frameToPicture holds that index for each frame.
    // With count=8 poses=4, eight names lead to four drawn pictures.
    std::map<std::string, size_t> byKey;
    std::vector<size_t> frameToPicture;
    for (const auto& f : s.frames) {
        auto key = f.pictureKey();
        auto it = byKey.find(key);
        if (it == byKey.end()) {
            it = byKey.emplace(key, pictures.size()).first;
            pictures.push_back(&f);
        }
        frameToPicture.push_back(it->second);
    }
    std::vector<std::pair<int, int>> sizes;
    for (const auto* f : pictures)
        sizes.push_back({f->w, f->h});
    int sw = 0, sh = 0;
    std::vector<std::pair<int, int>> pos;
    // Packing comes before drawing because it yields the sheet's size. pos[i] belongs to
    // pictures[i], so the two lists must keep the same order.
    if (!packSheet(sizes, s.maxSize, 2, sw, sh, pos)) {
        error = s.base + ": frames do not fit into " + std::to_string(s.maxSize) + " × " +
                std::to_string(s.maxSize);
        return false;
    }
    Canvas sheet(sw, sh);
    for (size_t i = 0; i < pictures.size(); ++i)
        sheet.draw(drawFrame(*pictures[i], m, text), pos[i].first, pos[i].second);
    // The list names all frames, aliases too; frames with one picture repeat the same rectangle
    // under different names.
    std::vector<PackedFrame> packed;
    for (size_t i = 0; i < s.frames.size(); ++i) {
        size_t k = frameToPicture[i];
        packed.push_back({s.frames[i].name, pos[k].first, pos[k].second, pictures[k]->w, pictures[k]->h});
    }
    if (!writePicture(join(outDir, s.texturePath()), sheet, error)) return false;
    return writeFile(join(outDir, s.plistPath()), sheetPlist(packed, fileName(s.texturePath()), sw, sh),
                     error);
}

bool writeOutline(const OutlineAsset& o, const std::string& outDir, std::string& error) {
    std::vector<BodyPolygons> bodies;
    for (const auto& b : o.bodies) {
        BodyPolygons bp{b.name, {}};
        // The fish type makes the choice here. Without one, `shape` is ignored and the bullet
        // outline is used.
        if (b.fishType >= 0) {
            for (const auto& poly : fishOutline(b.shape, b.w, b.h))
                bp.polygons.push_back(toBodySpace(poly, b.w, b.h));
        } else {
            bp.polygons.push_back(toBodySpace(bulletOutline(b.w, b.h), b.w, b.h));
        }
        bodies.push_back(bp);
    }
    return writeFile(join(outDir, o.path), outlinePlist(bodies), error);
}

bool writeParticles(const ParticleAsset& a, const Manifest& m, TextRenderer& text, const std::string& outDir,
                    std::string& error) {
    std::vector<uint8_t> png;
    std::string texture = a.texture;
    // Only "embedded" draws a dot and passes its PNG bytes on. With any other value `png` stays
    // empty and the text goes through as the texture's name.
    if (a.texture == "embedded") {
        ImageAsset dot;
        dot.path = a.path;
        dot.w = dot.h = 32;
        dot.style = "glow";
        dot.color = rgba(1, 1, 1);
        Canvas c = drawPicture(dot, m, text);
        if (!encodePng(c.width(), c.height(), c.toRGBA8(), png, error)) return false;
        // The name keys the texture cache; no such file is needed beside the list.
        std::string base = fileName(a.path);
        // Cuts at the first dot: "fx/boom.plist" gives "boom.png".
        texture = base.substr(0, base.find('.')) + ".png";
    }
    return writeFile(join(outDir, a.path), particlePlist(a, texture, png), error);
}

bool writeSound(const SoundAsset& s, const std::string& outDir, std::string& error) {
    std::vector<float> pcm;
    int rate = 0;
    if (!synthesize(s, pcm, rate)) {
        error = s.path + ": cannot synthesize";
        return false;
    }
    std::vector<uint8_t> ogg;
    // The hash depends on the path alone, so this argument stays the same from run to run.
    if (!encodeVorbis(pcm, rate, hashName(s.path), ogg, error)) return false;
    return writeFile(join(outDir, s.path), ogg, error);
}

bool copyText(const TextAsset& t, const std::string& sourceDir, const std::string& outDir,
              std::string& error) {
    std::ifstream in(join(sourceDir, t.source), std::ios::binary);
    if (!in) {
        error = "cannot read " + join(sourceDir, t.source);
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return writeFile(join(outDir, t.path), ss.str(), error);
}

// Files written by an earlier run whose names have left the manifest are removed, so the folder never
// offers a picture the manifest no longer promises. Only files listed by the earlier run are touched.
void forgetRemovedFiles(const Manifest& m, const std::string& outDir) {
    const std::string listPath = join(outDir, ".artgen_files");
    // If the old list holds a.png and b.png and the manifest now has just b.png, a.png is deleted.
    // On a first run there is no list, so nothing is.
    std::set<std::string> now;
    for (const auto& f : m.allFiles())
        now.insert(f);
    std::ifstream in(listPath);
    std::string line;
    while (std::getline(in, line)) {
        // The list is a plain file that may have been edited, so absolute paths and those with
        // ".." are skipped to keep deletion inside the output folder.
        if (line.empty() || now.count(line) || line.find("..") != std::string::npos || line[0] == '/')
            continue;
        // With an error code, a file that is already gone or locked does not throw and end the
        // run.
        std::error_code ec;
        std::filesystem::remove(join(outDir, line), ec);
    }
    // The same file is rewritten below, so the reader lets go of it first.
    in.close();
    std::string list;
    for (const auto& f : now)
        list += f + "\n";
    std::string ignored;
    // A failure here is ignored: the art itself is already written, and the list just serves the
    // next clean-up.
    writeFile(listPath, list, ignored);
}

} // namespace

bool generate(const Manifest& m, const GenerateOptions& o, GenerateReport& report, std::string& error) {
    auto start = std::chrono::steady_clock::now();
    TextRenderer text;
    // The font is opened even when no wanted file needs text, so a bad font path stops any run
    // before a file is written.
    if (!text.open(o.fontPath, error)) return false;
    auto wanted = [&](const std::string& path) { return o.only.empty() || o.only.count(path) > 0; };

    // The jobs hold references to the manifest's elements, the options and `text`, all of which
    // must stay in place until the threads have joined. Naming either file of a sheet in `only`
    // writes both, as they come from one packing.
    std::vector<Job> jobs;
    const std::string& out = o.outDir;
    // The large jobs first, so the threads finish together.
    for (const auto& s : m.sheets)
        if (wanted(s.texturePath()) || wanted(s.plistPath()))
            jobs.push_back([&s, &m, &text, &out](std::string& e) { return writeSheet(s, m, text, out, e); });
    for (const auto& a : m.images)
        if (wanted(a.path))
            jobs.push_back([&a, &m, &text, &out](std::string& e) {
                return writePicture(join(out, a.path), drawPicture(a, m, text), e);
            });
    for (const auto& d : m.digits)
        if (wanted(d.path))
            jobs.push_back([&d, &text, &out](std::string& e) {
                return writePicture(join(out, d.path), drawDigits(d, text), e);
            });
    for (const auto& ol : m.outlines)
        if (wanted(ol.path)) jobs.push_back([&ol, &out](std::string& e) { return writeOutline(ol, out, e); });
    for (const auto& p : m.particles)
        if (wanted(p.path))
            jobs.push_back(
                [&p, &m, &text, &out](std::string& e) { return writeParticles(p, m, text, out, e); });
    for (const auto& s : m.sounds)
        if (wanted(s.path)) jobs.push_back([&s, &out](std::string& e) { return writeSound(s, out, e); });
    for (const auto& t : m.texts)
        if (wanted(t.path))
            jobs.push_back([&t, &o, &out](std::string& e) { return copyText(t, o.sourceDir, out, e); });

    // Each `next++` hands out an index once, so no two threads run the same job and the job list
    // needs no lock.
    std::atomic<size_t> next{0};
    std::mutex errMutex;
    // One past the last index means that no job has failed.
    size_t firstFailed = jobs.size();
    std::string firstError;
    auto worker = [&] {
        for (size_t i = next++; i < jobs.size(); i = next++) {
            std::string e;
            if (!jobs[i](e)) {
                std::lock_guard<std::mutex> lock(errMutex);
                // A failure does not stop the other jobs. The lowest index wins whatever the
                // timing: if job 7 fails before job 3, the message of job 3 is still the one
                // returned.
                if (i < firstFailed) {
                    firstFailed = i;
                    firstError = e;
                }
            }
        }
    };
    // Four threads for two jobs give 2. No jobs, or a thread count of zero or less, give 1, which
    // is the calling thread.
    int n = std::max(1, std::min(o.threads, static_cast<int>(jobs.size())));
    std::vector<std::thread> pool;
    for (int i = 1; i < n; ++i)
        pool.emplace_back(worker);
    // The calling thread works too, which is why the loop above starts one thread fewer than `n`.
    worker();
    for (auto& t : pool)
        t.join();

    // A partial run must not get here: the new list names the whole manifest, including files that
    // such a run did not write.
    if (firstFailed == jobs.size() && o.only.empty()) forgetRemovedFiles(m, out);

    // Counts wanted manifest names, not finished writes, so the report is filled in on failure as
    // well.
    report.files = 0;
    for (const auto& f : m.allFiles())
        if (wanted(f)) ++report.files;
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (firstFailed < jobs.size()) {
        error = firstError;
        return false;
    }
    return true;
}

} // namespace artgen
