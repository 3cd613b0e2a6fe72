// Plugs the request dispatcher (CHttpIoContext::HttpDispatch) into the
// engine as its job handler. Call before the listener starts.
#pragma once

namespace ZvDispatcher {

void install();

} // namespace ZvDispatcher
