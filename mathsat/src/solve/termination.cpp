// The termination test of an environment. The long operations that honour it (checks,
// all-SAT, interpolation, quantifier elimination, simplification) run Z3 on a worker thread
// while the calling thread polls the test (see StopWatcher and run_on_own_context in
// core/bounded_run.h).
#include "solve/solving.h"

using namespace msat_engine;

extern "C" {

MSAT_API int msat_set_termination_callback(msat_env e, msat_termination_test func,
                                           void *user_data) {
  MSAT_PROBE(int, e, func, user_data);
  return guarded<int>(env_of(e), [&] {
    Env &env = require_env(e, current_call.api);
    env.solving.stop_test = func;
    env.solving.stop_data = func != nullptr ? user_data : nullptr;
    return 0;
  });
}

}  // extern "C"
