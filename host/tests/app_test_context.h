// The context of the App tests: pages on localhost may call the application's commands
// "hello", "whoami", "unhandled" and "panics" and the plug-in probe's "echo", "silent" and
// "throws", and may listen to events.
#pragma once

#include "host/context.h"

#include <gtest/gtest.h>

namespace tesk::host::testing {

inline Context app_test_context() {
    auto context = parse_context_document(R"({
      "config": {"productName": "P", "version": "1.0.0", "identifier": "org.example.p",
                 "devUrl": "http://localhost:1/", "frontendDist": "d", "plugins": {}},
      "package": {"name": "P", "version": "1.0.0", "buildPackage": "p"},
      "permissions": {
        "manifests": {"__app-acl__": {"commands": ["hello", "whoami", "unhandled", "panics"]},
                      "core:event": {"commands": ["listen"]},
                      "probe": {"commands": ["echo", "silent", "throws"]}},
        "capabilities": [{"identifier": "c", "windows": ["*"], "webviews": ["*"],
                          "remoteUrls": ["http://localhost:*"],
                          "permissions": ["allow-hello", "allow-whoami", "allow-unhandled", "allow-panics",
                                          "core:event:allow-listen", "probe:allow-echo", "probe:allow-silent",
                                          "probe:allow-throws"]}]}
    })");
    EXPECT_TRUE(context) << context.error().message();
    return std::move(context).value();
}

}  // namespace tesk::host::testing
