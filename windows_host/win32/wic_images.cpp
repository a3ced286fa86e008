#include "wic_images.h"

#include <windows.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <algorithm>
#include <climits>

using Microsoft::WRL::ComPtr;

namespace trivalo::host::win32 {
namespace {

// A decoder over bytes that outlive it (the stream only reads them).
struct OpenImage {
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> firstFrame;
    bool png = false;
    UINT width = 0;
    UINT height = 0;
};

std::optional<OpenImage> openImage(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(MAXDWORD)) return std::nullopt;
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICStream> stream;
    OpenImage image;
    GUID container{};
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))) ||
        FAILED(factory->CreateStream(&stream)) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()))) ||
        FAILED(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                                &image.decoder)) ||
        FAILED(image.decoder->GetContainerFormat(&container)) || FAILED(image.decoder->GetFrame(0, &image.firstFrame)) ||
        FAILED(image.firstFrame->GetSize(&image.width, &image.height))) {
        return std::nullopt;
    }
    image.png = IsEqualGUID(container, GUID_ContainerFormatPng) != FALSE;
    return image;
}

// The first frame as straight-alpha BGRA, top row first; empty when it cannot be converted.
std::vector<uint8_t> bgraPixels(const OpenImage& image) {
    ComPtr<IWICBitmapSource> converted;
    if (FAILED(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, image.firstFrame.Get(), &converted))) return {};
    const UINT stride = image.width * 4;
    std::vector<uint8_t> pixels(static_cast<std::size_t>(stride) * image.height);
    if (FAILED(converted->CopyPixels(nullptr, stride, static_cast<UINT>(pixels.size()), pixels.data()))) return {};
    return pixels;
}

bool showable(const OpenImage& image) {
    const auto fits = [](UINT side) { return side >= 1 && side <= static_cast<UINT>(notices::kAvatarMaxSide); };
    return fits(image.width) && fits(image.height);
}

int clamped(UINT side) { return static_cast<int>(std::min<UINT>(side, INT_MAX)); }

}  // namespace

std::optional<notices::DecodedImage> WicAvatarDecoder::decodeFirstFrame(const std::vector<uint8_t>& bytes) {
    const std::optional<OpenImage> image = openImage(bytes);
    if (!image) return std::nullopt;
    notices::DecodedImage decoded{image->png, clamped(image->width), clamped(image->height), {}};
    // Pixels of a picture the popup will refuse are not worth decoding.
    if (!image->png || !showable(*image)) return decoded;
    decoded.bgra = bgraPixels(*image);
    if (decoded.bgra.empty()) return std::nullopt;
    return decoded;
}

std::optional<notices::PngImageInfo> probeWicPng(std::span<const std::uint8_t> png) {
    const std::optional<OpenImage> image = openImage(png);
    if (!image || !image->png) return std::nullopt;
    UINT frames = 0;
    if (FAILED(image->decoder->GetFrameCount(&frames))) return std::nullopt;
    notices::PngImageInfo info;
    info.frameCount = static_cast<int>(std::min<UINT>(frames, INT_MAX));
    info.width = clamped(image->width);
    info.height = clamped(image->height);
    // A few kilobytes of PNG may claim a frame of gigabytes: only a size the notices accept is decoded.
    info.pixelsReadable = showable(*image) && !bgraPixels(*image).empty();
    return info;
}

}  // namespace trivalo::host::win32
