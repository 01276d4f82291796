/*
 * Supplies the base answer of QueryVideoStream: a null pointer, no stream.
 */
#include "camera/video_stream.h"

namespace camera {

RefPtr<IVideoStream> IBaseFilter::QueryVideoStream() { return nullptr; }

}  // namespace camera
