// SPDX-License-Identifier: Apache-2.0
// uvc-camera: the user-space half of a UVC gadget, as far as enumeration and
// descriptor reads need it.
//
//   uvc-camera /dev/videoN
//
// A UVC gadget stays disconnected until a program opens its video node and
// subscribes to its setup events; this one then answers the class requests
// of the video streaming interface (probe and commit: the first format and
// frame at 30 frames per second), accepts every SET request and stalls any
// other GET request. It streams no video: nothing on the host asks for it.
// It runs until it is killed.
#include <fcntl.h>
#include <linux/usb/ch9.h>
#include <linux/usb/g_uvc.h>
#include <linux/usb/video.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

// The streaming parameters that probe and commit return (UVC 1.1 Table 4-75):
// format 1, frame 1, 333333 x 100 ns, a 640x360 YUY2 frame, 1024-byte payloads.
uvc_streaming_control streamingControl() {
    uvc_streaming_control control{};
    control.bmHint = 1;
    control.bFormatIndex = 1;
    control.bFrameIndex = 1;
    control.dwFrameInterval = 333333;
    control.dwMaxVideoFrameSize = 640 * 360 * 2;
    control.dwMaxPayloadTransferSize = 1024;
    control.bmFramingInfo = 3;
    control.bPreferedVersion = 1;
    control.bMaxVersion = 1;
    return control;
}

uvc_request_data answerSetup(const usb_ctrlrequest& request) {
    uvc_request_data response{};
    const unsigned selector = request.wValue >> 8;
    const bool streamingControlSelector =
        selector == UVC_VS_PROBE_CONTROL || selector == UVC_VS_COMMIT_CONTROL;
    if ((request.bRequestType & USB_DIR_IN) == 0) {
        // SET_CUR: take the data stage (it arrives as a data event).
        response.length = request.wLength;
        return response;
    }
    if (!streamingControlSelector) {
        response.length = -EL2HLT;  // a stall
        return response;
    }
    if (request.bRequest == UVC_GET_INFO) {
        response.data[0] = 0x03;  // supports GET and SET
        response.length = 1;
        return response;
    }
    if (request.bRequest == UVC_GET_LEN) {
        response.data[0] = sizeof(uvc_streaming_control);
        response.data[1] = 0;
        response.length = 2;
        return response;
    }
    const uvc_streaming_control control = streamingControl();
    std::memcpy(response.data, &control, sizeof control);
    response.length = request.wLength < sizeof control ? request.wLength : sizeof control;
    return response;
}

bool subscribe(int fd, unsigned type) {
    v4l2_event_subscription subscription{};
    subscription.type = type;
    if (::ioctl(fd, VIDIOC_SUBSCRIBE_EVENT, &subscription) != 0) {
        std::fprintf(stderr, "uvc-camera: subscribing to event 0x%08X: %s\n", type,
                     std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: uvc-camera /dev/videoN\n");
        return 2;
    }
    const int fd = ::open(argv[1], O_RDWR | O_NONBLOCK);
    if (fd < 0) {
        std::fprintf(stderr, "uvc-camera: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    // Subscribing to the setup events is what connects the gadget.
    for (const unsigned type : {UVC_EVENT_CONNECT, UVC_EVENT_DISCONNECT, UVC_EVENT_STREAMON,
                                UVC_EVENT_STREAMOFF, UVC_EVENT_DATA, UVC_EVENT_SETUP}) {
        if (!subscribe(fd, type)) {
            return 1;
        }
    }
    std::printf("uvc-camera: %s connected\n", argv[1]);
    std::fflush(stdout);
    for (;;) {
        pollfd waiting{fd, POLLPRI, 0};
        if (::poll(&waiting, 1, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::perror("uvc-camera: poll");
            return 1;
        }
        v4l2_event event{};
        if (::ioctl(fd, VIDIOC_DQEVENT, &event) != 0) {
            continue;
        }
        const auto* uvc = reinterpret_cast<const uvc_event*>(&event.u.data);
        if (event.type != UVC_EVENT_SETUP) {
            continue;
        }
        const usb_ctrlrequest& request = uvc->req;
        uvc_request_data response = answerSetup(request);
        std::printf("uvc-camera: request %02X %02X %04X %04X %u: %d\n", request.bRequestType,
                    request.bRequest, request.wValue, request.wIndex, request.wLength,
                    response.length);
        std::fflush(stdout);
        if (::ioctl(fd, UVCIOC_SEND_RESPONSE, &response) != 0) {
            std::fprintf(stderr, "uvc-camera: sending a response: %s\n", std::strerror(errno));
        }
    }
}
