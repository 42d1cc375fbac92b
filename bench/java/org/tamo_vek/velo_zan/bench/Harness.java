package org.tamo_vek.velo_zan.bench;

import java.io.IOException;
import java.io.PrintWriter;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.util.Arrays;

/**
 * A small measuring loop in place of JMH: a warm-up of at least some seconds and some trials,
 * then a fixed number of timed trials; reports the median and the minimum per operation.
 */
final class Harness {
  /** One timed trial: does its work and answers the nanoseconds of the part to be measured. */
  interface Trial {
    long run() throws Exception;
  }

  /** A loop of calls timed as a whole. */
  interface Loop {
    /** Runs the operation n times; answers something computed from the results. */
    long run(int n) throws Exception;
  }

  static final class Result {
    final double median;
    final double min;
    final int trials;

    Result(double median, double min, int trials) {
      this.median = median;
      this.min = min;
      this.trials = trials;
    }
  }

  /** The handle-only exports every side measures, under these names. */
  static final String[] HANDLE_EXPORTS = {"make_true", "make_and", "make_bv_plus",
      "term_is_and", "term_get_arg", "term_arity", "get_bool_type"};

  /** Whatever the loops compute lands here, so the JIT cannot prove it unused. */
  static volatile long sink;

  private final Path out;
  private final double warmupSeconds;
  private final int repetitions;

  Harness(Path out, double warmupSeconds, int repetitions) {
    if (repetitions < 1) throw new IllegalArgumentException("repetitions must be positive");
    this.out = out;
    this.warmupSeconds = warmupSeconds;
    this.repetitions = repetitions;
  }

  static Harness fromProperties(Path out) {
    double warm = Double.parseDouble(System.getProperty("bench.warmup", "3"));
    int reps = Integer.parseInt(System.getProperty("bench.reps", "7"));
    return new Harness(out, warm, reps);
  }

  /** Median of the values (the mean of the middle two for an even count). */
  static double median(double[] values) {
    if (values.length == 0) throw new IllegalArgumentException("no values");
    double[] s = values.clone();
    Arrays.sort(s);
    int m = s.length / 2;
    return s.length % 2 == 1 ? s[m] : (s[m - 1] + s[m]) / 2;
  }

  /** One side of a comparison: what it is recorded as and the trial that measures it. */
  static final class Side {
    final String key;
    final double opsPerTrial;
    final int minWarmTrials;
    final Trial trial;

    Side(String key, double opsPerTrial, int minWarmTrials, Trial trial) {
      this.key = key;
      this.opsPerTrial = opsPerTrial;
      this.minWarmTrials = minWarmTrials;
      this.trial = trial;
    }
  }

  /**
   * A call loop as a side: 10^6 calls of warm-up (or four times the warm-up time, for calls
   * that take long), then trials of callsPerTrial calls; perCall divides further (per element
   * of an array, say).
   */
  static Side loop(String key, int callsPerTrial, double perCall, Loop loop) {
    int minWarm = (int) Math.max(1, Math.ceil(1_000_000.0 / callsPerTrial));
    return new Side(key, callsPerTrial * perCall, minWarm, () -> {
      long t0 = System.nanoTime();
      long v = loop.run(callsPerTrial);
      long t = System.nanoTime() - t0;
      sink ^= v;
      return t;
    });
  }

  /**
   * Measures the sides alternately: each is warmed up in turn (at least the warm-up time and
   * its minimum of trials), then come the repetitions in rounds of one trial per side, round r
   * starting with side r mod k, so that no side always runs first or after the same one.
   */
  void compare(Side... sides) throws Exception {
    for (Side s : sides) warm(s);
    double[][] perOp = new double[sides.length][repetitions];
    for (int r = 0; r < repetitions; ++r) {
      for (int i = 0; i < sides.length; ++i) {
        int k = (r + i) % sides.length;
        perOp[k][r] = sides[k].trial.run() / sides[k].opsPerTrial;
      }
    }
    for (int k = 0; k < sides.length; ++k) {
      double min = Arrays.stream(perOp[k]).min().getAsDouble();
      record(sides[k].key, new Result(median(perOp[k]), min, repetitions));
    }
  }

  private void warm(Side s) throws Exception {
    long start = System.nanoTime();
    long warmEnd = start + (long) (warmupSeconds * 1e9);
    // Trials so long that minWarmTrials of them would take minutes stop at four times the
    // warm-up time: by then the code is compiled whichever count was asked for.
    long warmCap = start + (long) (4 * warmupSeconds * 1e9);
    int warmed = 0;
    while (warmed < 1 || System.nanoTime() < warmEnd
        || (warmed < s.minWarmTrials && System.nanoTime() < warmCap)) {
      s.trial.run();
      ++warmed;
    }
  }

  /** One side alone: a trial of opsPerTrial operations, measured as compare measures. */
  void measure(String key, double opsPerTrial, int minWarmTrials, Trial trial) throws Exception {
    compare(new Side(key, opsPerTrial, minWarmTrials, trial));
  }

  /** One call loop alone, measured as compare measures. */
  void measureLoop(String key, int callsPerTrial, double perCall, Loop loop) throws Exception {
    compare(loop(key, callsPerTrial, perCall, loop));
  }

  /**
   * One timed trial of a run that takes a process per trial: the warm-up first (at least the
   * warm-up time and minWarmRounds rounds), then the trial, recorded as one sample of key.
   * The report takes the median and minimum over the samples of all processes.
   */
  void singleTrial(String key, double opsPerTrial, int minWarmRounds, Trial warm, Trial trial)
      throws Exception {
    long warmEnd = System.nanoTime() + (long) (warmupSeconds * 1e9);
    for (int i = 0; i < minWarmRounds || System.nanoTime() < warmEnd; ++i) warm.run();
    sample(key, trial.run() / opsPerTrial);
  }

  /** One sample of a measurement taken once per process (a trial, a size, a teardown). */
  void sample(String key, double value) throws IOException {
    append(String.format("trial:%s\t%.6g\t%.6g\t1", key, value, value));
    System.err.printf("%-44s trial  %14.3f%n", key, value);
  }

  /** Writes a value that is not a timing (a count, a size, an answer). */
  void note(String key, String value) throws IOException {
    append(key + "\t" + value + "\t" + value + "\t0");
  }

  private void record(String key, Result r) throws IOException {
    append(String.format("%s\t%.6g\t%.6g\t%d", key, r.median, r.min, r.trials));
    System.err.printf("%-44s median %12.3f  min %12.3f%n", key, r.median, r.min);
  }

  private synchronized void append(String line) throws IOException {
    try (PrintWriter w = new PrintWriter(Files.newBufferedWriter(out, StandardCharsets.UTF_8,
        StandardOpenOption.CREATE, StandardOpenOption.APPEND))) {
      w.println(line);
    }
  }
}
