package org.tamo_vek.velo_zan.solvers.mathsat5;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.tamo_vek.velo_zan.solvers.mathsat5.Mathsat5NativeApi.*;

import java.util.ArrayList;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.Timeout;

/** All-SAT enumeration and termination callbacks: native code calling back into Java. */
class CallbacksTest extends SolverTestBase {

  @Test
  void twoFreeAtomsHaveFourModels() {
    long p = constant("p", boolType());
    long q = constant("q", boolType());
    long r = constant("r", boolType());
    msat_assert_formula(env, msat_make_or(env, r, msat_make_not(env, r)));
    List<long[]> models = new ArrayList<>();
    // r is not important: only p and q tell models apart, and the count 2 leaves r out.
    int count = msat_all_sat(env, new long[] {p, q, r}, 2, models::add);
    assertEquals(4, count);
    assertEquals(4, models.size());
    Set<String> distinct = new HashSet<>();
    for (long[] model : models) {
      assertEquals(2, model.length);
      StringBuilder key = new StringBuilder();
      for (long literal : model) {
        boolean positive = literal == p || literal == q;
        long atom = positive ? literal : msat_term_get_arg(literal, 0);
        assertTrue(atom == p || atom == q, "not an important atom: " + msat_term_repr(literal));
        key.append(msat_term_repr(atom)).append(positive ? "+" : "-");
      }
      distinct.add(key.toString());
    }
    assertEquals(4, distinct.size(), "models repeat: " + distinct);
  }

  /** Stopped by its termination callback, all-SAT answers -1; the calls count what came. */
  @Test
  void anInterruptedEnumerationAnswersMinusOneAfterTheModelsItDelivered() {
    long[] atoms = new long[6];
    for (int i = 0; i < atoms.length; i++) {
      atoms[i] = constant("a" + i, boolType());
    }
    AtomicInteger delivered = new AtomicInteger();
    long record = msat_set_termination_callback(env, () -> delivered.get() >= 3);
    try {
      assertEquals(-1, msat_all_sat(env, atoms, atoms.length, model -> delivered.incrementAndGet()));
      assertEquals(3, delivered.get());
      assertTrue(msat_last_error_message(env).contains("interrupted"),
          msat_last_error_message(env));
    } finally {
      msat_destroy_env(env);
      env = 0;
      msat_free_termination_callback(record);
    }
  }

  @Test
  void anExceptionOfTheModelCallbackStopsTheEnumerationAndReachesTheCaller() {
    long p = constant("p", boolType());
    long q = constant("q", boolType());
    AtomicInteger calls = new AtomicInteger();
    IllegalStateException thrown = new IllegalStateException("enough");
    IllegalStateException caught = assertThrows(IllegalStateException.class,
        () -> msat_all_sat(env, new long[] {p, q}, 2, model -> {
          calls.incrementAndGet();
          throw thrown;
        }));
    assertSame(thrown, caught);
    assertEquals(1, calls.get());
    // The environment is still usable afterwards.
    assertEquals(MSAT_SAT, msat_solve(env));
  }

  /** Pigeons into one hole fewer, as a Boolean problem: hard for resolution-based search. */
  private long pigeonhole(int holes) {
    int pigeons = holes + 1;
    long[][] in = new long[pigeons][holes];
    for (int i = 0; i < pigeons; i++) {
      long somewhere = msat_make_false(env);
      for (int j = 0; j < holes; j++) {
        in[i][j] = constant("in_" + holes + "_" + i + "_" + j, boolType());
        somewhere = msat_make_or(env, somewhere, in[i][j]);
      }
      msat_assert_formula(env, somewhere);
    }
    for (int j = 0; j < holes; j++) {
      for (int i = 0; i < pigeons; i++) {
        for (int k = i + 1; k < pigeons; k++) {
          msat_assert_formula(env, msat_make_not(env, msat_make_and(env, in[i][j], in[k][j])));
        }
      }
    }
    return holes;
  }

  @Test
  @Timeout(value = 60, threadMode = Timeout.ThreadMode.SEPARATE_THREAD)
  void aCallbackAnsweringTrueStopsAHardProblem() {
    pigeonhole(12);
    AtomicInteger asked = new AtomicInteger();
    long record = msat_set_termination_callback(env, () -> {
      asked.incrementAndGet();
      return true;
    });
    try {
      assertEquals(MSAT_UNKNOWN, msat_solve(env));
      assertTrue(asked.get() > 0);
    } finally {
      msat_destroy_env(env);
      env = 0;
      msat_free_termination_callback(record);
    }
  }

  @Test
  @Timeout(value = 60, threadMode = Timeout.ThreadMode.SEPARATE_THREAD)
  void aCallbackAnsweringFalseLetsTheCheckFinish() {
    pigeonhole(5);
    long record = msat_set_termination_callback(env, () -> false);
    try {
      assertEquals(MSAT_UNSAT, msat_solve(env));
    } finally {
      msat_destroy_env(env);
      env = 0;
      msat_free_termination_callback(record);
    }
  }

  @Test
  @Timeout(value = 60, threadMode = Timeout.ThreadMode.SEPARATE_THREAD)
  void anExceptionOfTheTerminationCallbackReachesTheCallerOfTheCheck() {
    pigeonhole(12);
    UnsupportedOperationException thrown = new UnsupportedOperationException("stop here");
    long record = msat_set_termination_callback(env, () -> {
      throw thrown;
    });
    try {
      UnsupportedOperationException caught =
          assertThrows(UnsupportedOperationException.class, () -> msat_solve(env));
      assertSame(thrown, caught);
    } finally {
      msat_destroy_env(env);
      env = 0;
      msat_free_termination_callback(record);
    }
  }

  @Test
  @Timeout(value = 60, threadMode = Timeout.ThreadMode.SEPARATE_THREAD)
  void aCallbackRegisteredOnOneThreadIsAskedOnTheThreadThatChecks() throws Exception {
    pigeonhole(12);
    Set<Thread> askers = java.util.Collections.synchronizedSet(new HashSet<>());
    AtomicInteger asked = new AtomicInteger();
    long record = msat_set_termination_callback(env, () -> {
      askers.add(Thread.currentThread());
      return asked.incrementAndGet() > 3;
    });
    ExecutorService checker = Executors.newSingleThreadExecutor();
    try {
      Future<Integer> result = checker.submit(() -> msat_solve(env));
      assertEquals(MSAT_UNKNOWN, result.get(50, TimeUnit.SECONDS));
      assertTrue(asked.get() > 3, "asked " + asked.get() + " times");
      assertTrue(!askers.contains(Thread.currentThread()), "asked on the registering thread");
    } catch (ExecutionException e) {
      throw new AssertionError("the check threw", e.getCause());
    } finally {
      checker.shutdown();
      assertTrue(checker.awaitTermination(30, TimeUnit.SECONDS));
      msat_destroy_env(env);
      env = 0;
      msat_free_termination_callback(record);
    }
  }

  @Test
  void replacingACallbackLetsTheOldRecordBeFreed() {
    pigeonhole(4);
    AtomicInteger first = new AtomicInteger();
    long old = msat_set_termination_callback(env, () -> first.incrementAndGet() < 0);
    long current = msat_set_termination_callback(env, () -> false);
    msat_free_termination_callback(old);
    int before = first.get();
    assertEquals(MSAT_UNSAT, msat_solve(env));
    assertEquals(before, first.get(), "the replaced callback is still asked");
    msat_destroy_env(env);
    env = 0;
    msat_free_termination_callback(current);
  }
}
