#pragma once

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <vector>

#include "com_object.h"

namespace browser_double {

// An outgoing event interface of the browser or of a document. Sinks are IDispatch objects: a
// sink is asked for the event interface itself first and, like the real control does, accepted
// through plain IDispatch when it refuses. Events are delivered through IDispatch::Invoke.
class ConnectionPoint : public ComObject<IConnectionPoint> {
 public:
  // `container` owns this point and outlives it as far as the point's callers can tell: it
  // calls DetachContainer before it goes away.
  ConnectionPoint(const IID& events, IConnectionPointContainer* container);

  void DetachContainer() { container_ = nullptr; }
  const IID& Events() const { return events_; }

  // Calls every sink's Invoke with `id` and DISPATCH_METHOD. Sinks may advise or unadvise
  // while the event runs: the ones connected when it started all receive it. When `result` is
  // given it is cleared before each sink's call, so it holds the last sink's answer.
  void Fire(DISPID id, DISPPARAMS* params, VARIANT* result);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override;
  HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** out) override;
  HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
  HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** out) override;

 private:
  struct Sink {
    DWORD cookie;
    IDispatch* dispatch;  // one reference, released by Unadvise or the destructor
  };
  ~ConnectionPoint() override;

  IID events_;
  IConnectionPointContainer* container_;
  std::vector<Sink> sinks_;
  DWORD nextCookie_ = 1;
};

}  // namespace browser_double
