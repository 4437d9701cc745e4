// The calls of the page's JS glue (page_webgpu.js): each object of the page's WebGPU lives
// in the page's object table and is named here by its number there (0 is none). Strings
// and lists go out as address and length in module memory; sizes as doubles, exact below
// 2^53. The glue forwards each call to the binding layer's bridge, which does the WebGPU
// work. Thread rule: the page's main thread.
#pragma once

#include <cstdint>

extern "C" {

using tesk_gpu_id = std::uint32_t;

// A limit of an adapter or a device by its WebGPU name; -1 when it has none by that name.
double tesk_gpu_limit(tesk_gpu_id owner, const char* name, std::uint32_t name_length);
// Adds a limit to the device request being put together for an adapter.
void tesk_gpu_require_limit(tesk_gpu_id adapter, const char* name, std::uint32_t name_length, double value);
// Starts the device request with the limits added; the binding layer awaits it.
void tesk_gpu_request_device(tesk_gpu_id adapter, const char* label, std::uint32_t label_length);

tesk_gpu_id tesk_gpu_create_buffer(tesk_gpu_id device, const char* label, std::uint32_t label_length, double size,
                                   std::uint32_t usage, const void* contents);
tesk_gpu_id tesk_gpu_create_layout(tesk_gpu_id device, const char* label, std::uint32_t label_length,
                                   const std::uint8_t* kinds, std::uint32_t count);
tesk_gpu_id tesk_gpu_create_group(tesk_gpu_id device, const char* label, std::uint32_t label_length, tesk_gpu_id layout,
                                  const tesk_gpu_id* buffers, std::uint32_t count);
tesk_gpu_id tesk_gpu_create_pipeline(tesk_gpu_id device, const char* label, std::uint32_t label_length,
                                     const char* wgsl, std::uint32_t wgsl_length, const tesk_gpu_id* layouts,
                                     std::uint32_t count);
tesk_gpu_id tesk_gpu_create_encoder(tesk_gpu_id device, const char* label, std::uint32_t label_length);
void tesk_gpu_dispatch(tesk_gpu_id encoder, tesk_gpu_id pipeline, const tesk_gpu_id* groups, std::uint32_t count,
                       std::uint32_t x, std::uint32_t y, std::uint32_t z);
void tesk_gpu_copy(tesk_gpu_id encoder, tesk_gpu_id source, double source_offset, tesk_gpu_id target,
                   double target_offset, double size);
tesk_gpu_id tesk_gpu_finish(tesk_gpu_id encoder);
void tesk_gpu_write(tesk_gpu_id device, tesk_gpu_id buffer, double offset, const void* data, double size);
void tesk_gpu_submit(tesk_gpu_id device, tesk_gpu_id commands);
// Starts mapping a buffer's first length bytes for reading; the binding layer awaits it.
void tesk_gpu_map(tesk_gpu_id device, tesk_gpu_id buffer, double length);
// A finished map: 0 with the bytes copied to target and the buffer unmapped; 1 when it
// failed (its reason then is the text at *reason, module memory the caller frees); 2 while
// it has not finished.
std::uint32_t tesk_gpu_take_mapped(tesk_gpu_id buffer, void* target, double length, char** reason);
// Lets an object go; a buffer is destroyed.
void tesk_gpu_drop(tesk_gpu_id object);
}
