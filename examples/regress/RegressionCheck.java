package org.tamo_vek.velo_zan.solvers.mathsat5.examples.frontend;

import java.io.IOException;
import java.io.StringReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.TreeMap;
import java.util.concurrent.TimeUnit;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * Runs the front end over a set of SMT-LIB 2 problems with known answers and checks each: the
 * verdict against the problem's .expected file, no (error ...) on the valid input, and every
 * sat answer's model with an independent solver (the problem with the model's definitions in
 * place of its declarations must be satisfiable); a model with irrational algebraic numbers,
 * which that solver cannot read, by an exact computer-algebra check instead. An unknown
 * answer, a timeout or a model neither check can decide pass only where the allowance table
 * gives the reason.
 *
 * <pre>
 *   RegressionCheck --set DIR --allowances README.md --checker cvc5 --work DIR
 *                   [--exact-checker check_exact_model.py [--python /usr/bin/python3]]
 *                   [--shard I/N] [--timeout SECONDS] -- FRONT-END COMMAND...
 * </pre>
 */
public final class RegressionCheck {
  // | LOGIC/NNN.smt2 | unknown | why |, | ... | model unchecked | why | or | ... | known fault | why |
  private static final Pattern ALLOWANCE = Pattern.compile(
      "^\\| ([A-Za-z_]+/[0-9]+\\.smt2) \\| (unknown|model unchecked|known fault) \\| (.+) \\|$");
  private static final Pattern ABSTRACT = Pattern.compile("\\(as @([^\\s()]+) ([^\\s()]+|\\((?:[^()]|\\([^()]*\\))*\\))\\)");

  private record Outcome(String problem, String logic, String verdict, boolean ok, String note) {}

  private final Path set;
  private final Path work;
  private final String checker;
  private final String exactChecker;
  private final String python;
  private final int timeout;
  private final List<String> frontEnd;
  private final Map<String, String> allowed = new LinkedHashMap<>();

  private RegressionCheck(Path set, Path work, String checker, String exactChecker,
      String python, int timeout, List<String> frontEnd) {
    this.set = set;
    this.work = work;
    this.checker = checker;
    this.exactChecker = exactChecker;
    this.python = python;
    this.timeout = timeout;
    this.frontEnd = frontEnd;
  }

  public static void main(String[] args) throws Exception {
    Map<String, String> options = new LinkedHashMap<>();
    int i = 0;
    for (; i < args.length && !args[i].equals("--"); i += 2) {
      if (i + 1 >= args.length) usage();
      options.put(args[i], args[i + 1]);
    }
    List<String> frontEnd = i < args.length ? List.of(args).subList(i + 1, args.length) : List.of();
    if (frontEnd.isEmpty() || !options.containsKey("--set") || !options.containsKey("--work")
        || !options.containsKey("--allowances") || !options.containsKey("--checker")) {
      usage();
    }
    String[] shard = options.getOrDefault("--shard", "0/1").split("/");
    RegressionCheck check = new RegressionCheck(Path.of(options.get("--set")),
        Path.of(options.get("--work")), options.get("--checker"),
        options.get("--exact-checker"), options.getOrDefault("--python", "/usr/bin/python3"),
        Integer.parseInt(options.getOrDefault("--timeout", "30")), frontEnd);
    check.readAllowances(Path.of(options.get("--allowances")));
    System.exit(check.run(Integer.parseInt(shard[0]), Integer.parseInt(shard[1])) ? 0 : 1);
  }

  private static void usage() {
    System.err.println("usage: RegressionCheck --set DIR --allowances FILE --checker SOLVER"
        + " --work DIR [--exact-checker SCRIPT [--python PYTHON]] [--shard I/N]"
        + " [--timeout SECONDS] -- FRONT-END COMMAND...");
    System.exit(2);
  }

  private void readAllowances(Path file) throws IOException {
    for (String line : Files.readAllLines(file, StandardCharsets.UTF_8)) {
      Matcher m = ALLOWANCE.matcher(line.strip());
      if (m.matches()) allowed.put(m.group(1) + " " + m.group(2), m.group(3));
    }
  }

  private boolean run(int shard, int shards) throws Exception {
    Path manifest = set.resolve("MANIFEST.tsv");
    if (!Files.isRegularFile(manifest)) {
      System.out.println("FAIL: no problem set at " + set + " (" + manifest + " is missing)");
      return false;
    }
    List<String> problems = new ArrayList<>();
    for (String line : Files.readAllLines(manifest, StandardCharsets.UTF_8)) {
      String name = line.split("\t", 2)[0];
      if (name.endsWith(".smt2")) problems.add(name);
    }
    if (problems.isEmpty()) {
      System.out.println("FAIL: " + manifest + " lists no problem");
      return false;
    }
    Files.createDirectories(work);
    List<Outcome> outcomes = new ArrayList<>();
    for (int k = shard; k < problems.size(); k += shards) {
      Outcome o = expectingFaults(check(problems.get(k)));
      outcomes.add(o);
      System.out.println((o.ok() ? "ok   " : "FAIL ") + o.problem() + ": " + o.verdict()
          + (o.note().isEmpty() ? "" : " (" + o.note() + ")"));
    }
    summary(outcomes);
    return outcomes.stream().allMatch(Outcome::ok);
  }

  private static void summary(List<Outcome> outcomes) {
    Map<String, Map<String, Integer>> byLogic = new TreeMap<>();
    for (Outcome o : outcomes) {
      byLogic.computeIfAbsent(o.logic(), k -> new TreeMap<>()).merge(o.verdict(), 1, Integer::sum);
    }
    System.out.println("summary by logic:");
    byLogic.forEach((logic, counts) -> System.out.println("  " + logic + " " + counts));
    long failed = outcomes.stream().filter(o -> !o.ok()).count();
    System.out.println(outcomes.size() + " problems, " + failed + " failed");
  }

  /**
   * A problem the table lists as a known fault of the solver must still fail, so that the
   * table never hides a fixed problem nor lets a failing one through unlisted.
   */
  private Outcome expectingFaults(Outcome o) {
    String why = allowed.get(o.problem() + " known fault");
    if (why == null) return o;
    if (o.ok()) {
      return new Outcome(o.problem(), o.logic(), o.verdict(), false,
          "listed as a known fault but passes now: take it out of the table");
    }
    return new Outcome(o.problem(), o.logic(), "known fault", true, o.verdict() + ": "
        + o.note());
  }

  private Outcome check(String problem) throws Exception {
    String logic = problem.substring(0, problem.indexOf('/'));
    Path file = set.resolve(problem);
    Path expectedFile = set.resolve(problem.replaceFirst("\\.smt2$", ".expected"));
    if (!Files.isRegularFile(file) || !Files.isRegularFile(expectedFile)) {
      return new Outcome(problem, logic, "missing", false, "problem or .expected file missing");
    }
    String expected = Files.readString(expectedFile).strip();
    List<String> command = new ArrayList<>(frontEnd);
    command.add("--model");
    command.add(file.toString());
    Run run = Run.of(command, work.resolve(problem.replace('/', '_') + ".out"), timeout);
    String[] lines = run.output.split("\n", 2);
    String answer = lines[0].strip();
    if (run.timedOut || answer.equals("unknown")) {
      String verdict = run.timedOut ? "timeout" : "unknown";
      String why = allowed.get(problem + " unknown");
      return new Outcome(problem, logic, verdict, why != null,
          why != null ? why : "not allowed: no reason given in the table");
    }
    if (run.output.contains("(error ") || run.exitCode != 0) {
      return new Outcome(problem, logic, "error", false,
          "exit " + run.exitCode + ": " + firstError(run.output));
    }
    if (!answer.equals(expected)) {
      return new Outcome(problem, logic, "wrong", false, "answered " + answer + ", expected "
          + expected);
    }
    if (!answer.equals("sat")) return new Outcome(problem, logic, answer, true, "");
    String model = lines.length > 1 ? lines[1] : "";
    // cvc5 reads no literal for an irrational algebraic number (root-obj); such a model is
    // checked exactly by the computer-algebra checker instead.
    boolean algebraic = model.contains("(root-obj ");
    String modelCheck = algebraic ? checkExactly(problem, file, model)
                                  : checkModel(problem, file, model);
    if (modelCheck.equals("sat")) {
      return new Outcome(problem, logic, "sat", true,
          algebraic ? "model checked exactly" : "model checked");
    }
    if (modelCheck.startsWith("unknown") || modelCheck.equals("timeout")) {
      String why = allowed.get(problem + " model unchecked");
      return new Outcome(problem, logic, "sat", why != null,
          "model check " + modelCheck + (why != null ? "" : ", not allowed: no reason in the table"));
    }
    return new Outcome(problem, logic, "bad model", false, modelCheck);
  }

  /**
   * The exact checker's answer on the problem and the model: sat, timeout, "unknown: why" or
   * a text that says what is wrong.
   */
  private String checkExactly(String problem, Path file, String modelText) throws Exception {
    if (exactChecker == null) return "unknown: no exact checker given (--exact-checker)";
    String base = problem.replace('/', '_');
    Path model = work.resolve(base + ".model.txt");
    Files.writeString(model, modelText, StandardCharsets.UTF_8);
    Run run = Run.of(List.of(python, exactChecker, file.toString(), model.toString()),
        work.resolve(base + ".exact.out"), timeout + 5);
    if (run.timedOut) return "timeout";
    String answer = run.output.strip();
    if (run.exitCode == 0 && (answer.equals("sat") || answer.startsWith("unknown: "))) {
      return answer;
    }
    return "the exact checker answers '" + answer.replace('\n', ' ') + "' on " + file
        + " with the model in " + model;
  }

  private static String firstError(String output) {
    for (String line : output.split("\n")) {
      if (line.startsWith("(error ")) return line;
    }
    return output.length() > 200 ? output.substring(0, 200) : output;
  }

  /** The checker's answer on the problem with the model in place of the declarations. */
  private String checkModel(String problem, Path file, String modelText) throws Exception {
    Map<String, String> definitions = new LinkedHashMap<>();
    SexprReader reader = new SexprReader(new StringReader(modelText));
    Sexpr model = reader.next();
    if (model == null || model.isAtom()) return "no model after sat";
    for (Sexpr d : model.items()) {
      if (!"define-fun".equals(d.head()) || d.size() != 5) return "not a definition: " + d.text();
      definitions.put(d.get(1).symbol(), d.text());
    }
    StringBuilder script = new StringBuilder();
    Map<String, Set<String>> elements = new TreeMap<>(); // sort -> abstract values declared
    SexprReader problemReader =
        new SexprReader(new StringReader(Files.readString(file, StandardCharsets.UTF_8)));
    Set<String> replaced = new LinkedHashSet<>();
    for (Sexpr c; (c = problemReader.next()) != null; ) {
      String head = c.head();
      if (("declare-fun".equals(head) || "declare-const".equals(head)) && c.size() >= 3) {
        String name = c.get(1).symbol();
        String definition = definitions.get(name);
        if (definition == null) return "the model has no definition of " + name;
        Matcher m = ABSTRACT.matcher(definition);
        StringBuilder renamed = new StringBuilder();
        while (m.find()) {
          String element = "|model element " + m.group(1) + " " + m.group(2) + "|";
          if (elements.computeIfAbsent(m.group(2), k -> new LinkedHashSet<>()).add(element)) {
            script.append("(declare-const ").append(element).append(' ').append(m.group(2))
                .append(")\n");
          }
          m.appendReplacement(renamed, Matcher.quoteReplacement(element));
        }
        m.appendTail(renamed);
        script.append(renamed).append('\n');
        replaced.add(name);
      } else if ("check-sat".equals(head)) {
        for (Set<String> distinct : elements.values()) {
          if (distinct.size() > 1) {
            script.append("(assert (distinct ").append(String.join(" ", distinct)).append("))\n");
          }
        }
        script.append(c.text()).append('\n');
      } else if (!"get-model".equals(head) && !"get-value".equals(head)
          && !"set-info".equals(head)) {
        script.append(c.text()).append('\n');
      }
    }
    for (String name : definitions.keySet()) {
      if (!replaced.contains(name)) return "the model defines " + name + ", which is not declared";
    }
    Path checked = work.resolve(problem.replace('/', '_') + ".model.smt2");
    Files.writeString(checked, script, StandardCharsets.UTF_8);
    String answer = check(problem, checked, List.of());
    // Quantifiers over uninterpreted sorts: a finite model of the sorts is as good a witness,
    // and the checker's search for one may decide where its instantiation gives up.
    if (answer.equals("unknown")) {
      answer = check(problem, checked, List.of("--finite-model-find"));
    }
    return answer;
  }

  /** The checker's answer on one script: sat, unknown, timeout or a text that says what. */
  private String check(String problem, Path checked, List<String> options) throws Exception {
    List<String> command = new ArrayList<>(List.of(checker, "--lang=smt2"));
    command.addAll(options);
    command.add("--tlimit=" + timeout * 1000L);
    command.add(checked.toString());
    Run run = Run.of(command, work.resolve(problem.replace('/', '_') + ".check.out"), timeout + 5);
    if (run.timedOut) return "timeout";
    String answer = run.output.strip();
    if (answer.equals("sat") || answer.equals("unknown")) return answer;
    if (answer.contains("interrupted by timeout") || answer.startsWith("unknown")) return "unknown";
    return "the checker answers '" + answer.replace('\n', ' ') + "' on " + checked
        + (options.isEmpty() ? "" : " with " + String.join(" ", options));
  }

  /** A child process run to its end or its time limit, its output (both streams) in a file. */
  private static final class Run {
    String output;
    int exitCode;
    boolean timedOut;

    static Run of(List<String> command, Path log, int seconds) throws Exception {
      ProcessBuilder builder = new ProcessBuilder(command).redirectErrorStream(true)
          .redirectOutput(log.toFile());
      Process process = builder.start();
      Run run = new Run();
      if (!process.waitFor(seconds, TimeUnit.SECONDS)) {
        process.descendants().forEach(ProcessHandle::destroyForcibly);
        process.destroyForcibly();
        process.waitFor();
        run.timedOut = true;
      }
      run.exitCode = process.exitValue();
      run.output = Files.readString(log, StandardCharsets.UTF_8);
      return run;
    }
  }
}
