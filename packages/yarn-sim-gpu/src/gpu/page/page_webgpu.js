// The module's JS glue (emscripten --js-library): every call of page_glue.h and of
// module/page_report.h is handed to the bridge object the binding layer passes in as the
// module setting `teskPage` (web/tesk/wasm-kernels/gpu-bridge.ts), which does the work on
// the page's WebGPU and keeps the page's objects in its table. Plain ES5 functions: the
// toolchain's JS optimizer reads this file.
mergeInto(LibraryManager.library, {
  tesk_gpu_limit: function (owner, name, nameLength) {
    return Module['teskPage'].limit(owner, name, nameLength);
  },
  tesk_gpu_require_limit: function (adapter, name, nameLength, value) {
    Module['teskPage'].requireLimit(adapter, name, nameLength, value);
  },
  tesk_gpu_request_device: function (adapter, label, labelLength) {
    Module['teskPage'].requestDevice(adapter, label, labelLength);
  },
  tesk_gpu_create_buffer: function (device, label, labelLength, size, usage, contents) {
    return Module['teskPage'].createBuffer(device, label, labelLength, size, usage, contents);
  },
  tesk_gpu_create_layout: function (device, label, labelLength, kinds, count) {
    return Module['teskPage'].createLayout(device, label, labelLength, kinds, count);
  },
  tesk_gpu_create_group: function (device, label, labelLength, layout, buffers, count) {
    return Module['teskPage'].createGroup(device, label, labelLength, layout, buffers, count);
  },
  tesk_gpu_create_pipeline: function (device, label, labelLength, wgsl, wgslLength, layouts, count) {
    return Module['teskPage'].createPipeline(device, label, labelLength, wgsl, wgslLength, layouts, count);
  },
  tesk_gpu_create_encoder: function (device, label, labelLength) {
    return Module['teskPage'].createEncoder(device, label, labelLength);
  },
  tesk_gpu_dispatch: function (encoder, pipeline, groups, count, x, y, z) {
    Module['teskPage'].dispatch(encoder, pipeline, groups, count, x, y, z);
  },
  tesk_gpu_copy: function (encoder, source, sourceOffset, target, targetOffset, size) {
    Module['teskPage'].copy(encoder, source, sourceOffset, target, targetOffset, size);
  },
  tesk_gpu_finish: function (encoder) {
    return Module['teskPage'].finish(encoder);
  },
  tesk_gpu_write: function (device, buffer, offset, data, size) {
    Module['teskPage'].write(device, buffer, offset, data, size);
  },
  tesk_gpu_submit: function (device, commands) {
    Module['teskPage'].submit(device, commands);
  },
  tesk_gpu_map: function (device, buffer, length) {
    Module['teskPage'].map(device, buffer, length);
  },
  tesk_gpu_take_mapped: function (buffer, target, length, reason) {
    return Module['teskPage'].takeMapped(buffer, target, length, reason);
  },
  tesk_gpu_drop: function (object) {
    Module['teskPage'].drop(object);
  },
  tesk_page_error: function (message, messageLength, label, labelLength, action, actionLength) {
    Module['teskPage'].error(message, messageLength, label, labelLength, action, actionLength);
  },
  tesk_page_error_condition: function (condition, length) {
    Module['teskPage'].errorCondition(condition, length);
  },
  tesk_page_error_value: function (name, nameLength, text, textLength) {
    Module['teskPage'].errorValue(name, nameLength, text, textLength);
  },
  tesk_page_log: function (text, length) {
    Module['teskPage'].log(text, length);
  },
});
