#pragma once
// The images of a show made on worker threads while the manifest is read: each is decoded,
// turned and converted where it must be, and taken back one by one in manifest order, so the
// package is written exactly as a one-thread build writes it.
#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Manifest.h"

namespace qs::tool {

struct MadeImage {
    StoredImage Stored;
    std::vector<std::string> Notes;  // lines for the build's report, printed when the image is taken
};

class ImageWorkers {
public:
    using Make = std::function<MadeImage(const ImageFile&)>;

    // `threads` workers (at least one) run `make`; `done` is told of each image made, from the
    // worker's thread.
    ImageWorkers(int threads, Make make, std::function<void(const ImageFile&)> done = {});
    ~ImageWorkers();
    ImageWorkers(const ImageWorkers&) = delete;
    ImageWorkers& operator=(const ImageWorkers&) = delete;

    // Starts making these images, first to last.
    void Start(const std::vector<ImageFile>& files);
    // The image made for `file` (waiting for it, rethrowing its error); made on this thread when
    // it was not started.
    MadeImage Take(const ImageFile& file);

private:
    struct Job {
        ImageFile File;
        std::optional<MadeImage> Made;
        std::exception_ptr Error;
        bool Done = false;
    };
    void Work();

    const int threads_;
    const Make make_;
    const std::function<void(const ImageFile&)> done_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Job> jobs_;
    std::map<std::string, size_t> byKey_;
    size_t next_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace qs::tool
