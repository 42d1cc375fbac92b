package org.tamo_vek.velo_zan.solvers.mathsat5.examples.frontend;

import static org.tamo_vek.velo_zan.solvers.mathsat5.Mathsat5NativeApi.*;

import java.io.IOException;
import java.io.PrintStream;
import java.io.Reader;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * An SMT-LIB 2.6 command interpreter over the Java API: reads commands one at a time and
 * answers each in the standard's forms. Declarations, definitions and assertions are read by
 * the engine in batches (see {@link ScriptText}); every other command first has them read.
 */
public final class Interpreter implements AutoCloseable {
  /** Behaviour asked for on the command line. */
  public record Settings(boolean modelAfterSat, boolean coreAfterUnsat) {}

  private static final String NAME = "quiltbind";

  private final PrintStream out;
  private final Settings settings;
  private final Scopes scopes = new Scopes();
  private final ScriptText script = new ScriptText();

  // Options of the start mode; they take effect when the environment is made.
  private boolean printSuccess;
  private boolean produceModels;
  private boolean produceCores;
  private boolean produceAssumptions;
  private boolean produceAssignments;
  private Long randomSeed;

  private long cfg;
  private long env;
  private String logic;

  // What the last check left: its answer, and the assumptions it was given.
  private int lastAnswer = MSAT_UNKNOWN;
  private boolean answerCurrent;
  private final Map<Long, String> assumptionTexts = new LinkedHashMap<>();
  private boolean assumptionsUsed;
  private final Map<Long, String> assertionTexts = new HashMap<>();
  private boolean failed;

  public Interpreter(PrintStream out, Settings settings) {
    this.out = out;
    this.settings = settings;
    if (settings.modelAfterSat()) produceModels = true;
    if (settings.coreAfterUnsat()) produceCores = true;
  }

  /** Whether some command was answered with an error. */
  public boolean failed() {
    return failed;
  }

  /** Runs every command of the input until its end or (exit). */
  public void run(Reader input) throws IOException {
    SexprReader reader = new SexprReader(input);
    while (true) {
      Sexpr command;
      try {
        command = reader.next();
      } catch (SexprReader.SyntaxError e) {
        flush();
        error(e.getMessage());
        if (e.atEnd) break;
        continue;
      }
      if (command == null) break;
      if (!execute(command)) break;
    }
    flush();
    out.flush();
  }

  @Override
  public void close() {
    destroyEnvironment();
  }

  /** Carries out one command; false after (exit). */
  private boolean execute(Sexpr command) {
    String head = command.isAtom() ? null : command.head();
    try {
      if (head == null) throw new CommandError("a command is a list headed by its name");
      if (!isBatched(head)) flush();
      if (head.equals("exit")) {
        arguments(command, 0);
        success();
        return false;
      }
      switch (head) {
        case "set-logic" -> setLogic(command);
        case "set-option" -> setOption(command);
        case "set-info" -> setInfo(command);
        case "get-info" -> getInfo(command);
        case "declare-sort" -> declareSort(command);
        case "define-sort" -> define(command, 3);
        case "declare-fun" -> declareFun(command);
        case "declare-const" -> declareConst(command);
        case "define-fun" -> define(command, 4);
        case "define-const" -> define(command, 3);
        case "declare-datatypes", "declare-datatype" -> declareEnumeration(command);
        case "assert" -> assertion(command);
        case "check-sat" -> {
          arguments(command, 0);
          checkSat(List.of());
        }
        case "check-sat-assuming" -> checkSatAssuming(command);
        case "push" -> push(command);
        case "pop" -> pop(command);
        case "get-model" -> getModel(command);
        case "get-value" -> getValue(command);
        case "get-assignment" -> getAssignment(command);
        case "get-unsat-core" -> getUnsatCore(command);
        case "get-unsat-assumptions" -> getUnsatAssumptions(command);
        case "reset" -> reset(command);
        case "reset-assertions" -> resetAssertions(command);
        case "echo" -> echo(command);
        case "get-assertions", "get-option", "get-proof", "define-fun-rec", "define-funs-rec",
            "check-sat-assuming-model", "get-interpolants", "declare-codatatypes" ->
            throw new Unsupported(head);
        default -> throw new CommandError("unknown command " + head);
      }
    } catch (Unsupported e) {
      out.println("unsupported");
    } catch (CommandError e) {
      error(command.position + ": " + e.getMessage());
    } catch (ScriptText.Placed e) {
      error((e.position != null ? e.position : command.position) + ": " + engineMessage(e));
    } catch (IllegalArgumentException | IllegalStateException e) {
      error(command.position + ": " + engineMessage(e));
    }
    out.flush();
    return true;
  }

  private static boolean isBatched(String head) {
    return switch (head) {
      case "declare-sort", "define-sort", "declare-fun", "declare-const", "define-fun",
          "define-const", "declare-datatypes", "declare-datatype", "assert" -> true;
      default -> false;
    };
  }

  // ---- answers

  private void success() {
    if (printSuccess) out.println("success");
  }

  private void error(String message) {
    failed = true;
    out.println("(error " + stringLiteral(message) + ")");
  }

  static String stringLiteral(String text) {
    return "\"" + text.replace("\"", "\"\"") + "\"";
  }

  private static String engineMessage(RuntimeException e) {
    return e.getMessage() == null ? e.getClass().getSimpleName()
        : engineMessage(e.getMessage());
  }

  /**
   * The engine's message without the name of the call and without its places, which are places
   * of the text the interpreter gave it: the answer names the script's place instead.
   */
  static String engineMessage(String message) {
    String m = message.strip().replaceAll("\\s*\\R\\s*", " ");
    m = m.replaceFirst("^msat_[a-z0-9_]+: ", "");
    if (m.startsWith("(error \"") && m.endsWith("\")")) {
      m = m.substring(8, m.length() - 2).replace("\"\"", "\"");
    }
    m = m.replaceFirst("^line [0-9]+,? column [0-9]+: ", "");
    return m.replaceAll(" at line [0-9]+, column [0-9]+", "");
  }

  private static void arguments(Sexpr command, int count) throws CommandError {
    if (command.size() != count + 1) {
      throw new CommandError(command.head() + " takes " + count + " argument"
          + (count == 1 ? "" : "s") + ", not " + (command.size() - 1));
    }
  }

  private static boolean flag(Sexpr value) throws CommandError {
    if (value.is("true")) return true;
    if (value.is("false")) return false;
    throw new CommandError("expected true or false, not " + value.text());
  }

  private static int numeral(Sexpr value) throws CommandError {
    if (!value.isNumeral() || value.atom().length() > 9) {
      throw new CommandError("expected a numeral, not " + value.text());
    }
    return Integer.parseInt(value.atom());
  }

  private static String symbol(Sexpr s, String what) throws CommandError {
    String name = s.symbol();
    if (name == null)
        throw new CommandError("expected a symbol for " + what + ", not " + s.text());
    return name;
  }

  // ---- environment

  private long environment() {
    if (env == 0) {
      cfg = msat_create_config();
      option("model_generation", produceModels || produceAssignments);
      option("unsat_core_generation", produceCores);
      if (randomSeed != null) msat_set_option(cfg, "random_seed", Long.toString(randomSeed));
      env = msat_create_env(cfg);
    }
    return env;
  }

  private void option(String name, boolean on) {
    if (msat_set_option(cfg, name, on ? "true" : "false") != 0) {
      throw new IllegalStateException("the solver refuses the option " + name);
    }
  }

  private void destroyEnvironment() {
    if (env != 0) msat_destroy_env(env);
    if (cfg != 0) msat_destroy_config(cfg);
    env = 0;
    cfg = 0;
  }

  private void flush() {
    if (script.isEmpty()) return;
    script.flush(environment(), scopes, this::asserted, (p, message, place) -> {
          error((place != null ? place : p.command().position) + ": " + engineMessage(message));
          out.flush();
    });
  }

  private void asserted(ScriptText.Read read) {
    int i = 0;
    for (ScriptText.Pending p : read.commands()) {
      if (p.label() == null) continue;
      long term = read.assertions().get(i++);
      msat_assert_formula(env, term);
      assertionTexts.put(term, p.command().get(1).text());
      if (p.userLabel()) scopes.name(new Scopes.Named(p.label(), term, p.command().text()));
    }
    answerCurrent = false;
  }

  private void stateChanged() {
    answerCurrent = false;
  }

  // ---- commands

  private void setLogic(Sexpr command) throws CommandError {
    arguments(command, 1);
    if (logic != null) throw new CommandError("the logic is already set to " + logic);
    logic = symbol(command.get(1), "the logic");
    success();
  }

  private void setOption(Sexpr command) throws CommandError, Unsupported {
    arguments(command, 2);
    Sexpr key = command.get(1);
    Sexpr value = command.get(2);
    if (!key.isKeyword())
        throw new CommandError("expected an option keyword, not " + key.text());
    String name = key.atom();
    switch (name) {
      case ":print-success" -> printSuccess = flag(value);
      case ":produce-models", ":produce-unsat-cores", ":produce-unsat-assumptions",
          ":produce-assignments", ":random-seed" -> {
        if (env != 0) {
          throw new CommandError(
              "the option " + name + " can only be set before the first declaration or assertion");
        }
        switch (name) {
          case ":produce-models" -> produceModels = flag(value) || settings.modelAfterSat();
          case ":produce-unsat-cores" -> produceCores = flag(value) || settings.coreAfterUnsat();
          case ":produce-unsat-assumptions" -> produceAssumptions = flag(value);
          case ":produce-assignments" -> produceAssignments = flag(value);
          default -> randomSeed = (long) numeral(value);
        }
      }
      default -> throw new Unsupported(name);
    }
    success();
  }

  private void setInfo(Sexpr command) throws CommandError {
    if (command.size() < 2 || command.size() > 3 || !command.get(1).isKeyword()) {
      throw new CommandError("set-info takes a keyword and a value");
    }
    success();
  }

  private void getInfo(Sexpr command) throws CommandError, Unsupported {
    arguments(command, 1);
    Sexpr key = command.get(1);
    if (!key.isKeyword()) throw new CommandError("expected an info keyword, not " + key.text());
    String value = switch (key.atom()) {
      case ":name" -> stringLiteral(NAME);
      case ":version" -> stringLiteral(msat_get_version());
      case ":error-behavior" -> "continued-execution";
      case ":reason-unknown" -> {
        if (!answerCurrent || lastAnswer != MSAT_UNKNOWN) {
          throw new CommandError("no check answered unknown just before");
        }
        yield "incomplete";
      }
      default -> throw new Unsupported(key.atom());
    };
    out.println("(" + key.atom() + " " + value + ")");
  }

  private void declareSort(Sexpr command) throws CommandError {
    arguments(command, 2);
    symbol(command.get(1), "the sort");
    numeral(command.get(2));
    script.keep(command);
    batched();
  }

  private void define(Sexpr command, int count) throws CommandError {
    arguments(command, count);
    symbol(command.get(1), "the definition");
    script.define(command);
    batched();
  }

  private void declareFun(Sexpr command) throws CommandError {
    arguments(command, 3);
    String name = symbol(command.get(1), "the function");
    if (command.get(2).isAtom()) throw new CommandError("expected a list of argument sorts");
    List<String> domain = new ArrayList<>();
    for (Sexpr sort : command.get(2).items()) domain.add(sort.text());
    script.declare(command,
        new Scopes.Declared(name, command.get(1).atom(), domain, command.get(3).text()));
    batched();
  }

  private void declareConst(Sexpr command) throws CommandError {
    arguments(command, 2);
    String name = symbol(command.get(1), "the constant");
    script.declare(command,
        new Scopes.Declared(name, command.get(1).atom(), List.of(), command.get(2).text()));
    batched();
  }

  /**
   * Enumerations only: every constructor without fields. A sort with parameters, (par (T ...)
   * constructors), is an enumeration in each of its instances.
   */
  private void declareEnumeration(Sexpr command) throws CommandError, Unsupported {
    arguments(command, 2);
    List<Sexpr> bodies = new ArrayList<>();
    if (command.head().equals("declare-datatype")) {
      symbol(command.get(1), "the datatype");
      bodies.add(command.get(2));
    } else {
      for (Sexpr sort : command.get(1).items()) {
        if (sort.size() != 2 || !sort.get(1).isNumeral()) {
          throw new CommandError("a datatype is declared as (name arity), not " + sort.text());
        }
      }
      bodies.addAll(command.get(2).items());
      if (bodies.size() != command.get(1).size()) {
        throw new CommandError("declare-datatypes: as many sorts as bodies are needed");
      }
    }
    for (Sexpr body : bodies) {
      if (!body.isAtom() && "par".equals(body.head()) && body.size() == 3) body = body.get(2);
      if (body.isAtom() || body.size() == 0) {
        throw new CommandError("a datatype needs constructors");
      }
      for (Sexpr constructor : body.items()) {
        if (constructor.isAtom() || constructor.size() != 1 || !constructor.get(0).isAtom()) {
          throw new Unsupported("datatypes other than enumerations");
        }
      }
    }
    // Given again with every batch like a definition: the engine keeps a datatype only once a
    // term it reads uses it.
    script.define(command);
    batched();
  }

  private void assertion(Sexpr command) throws CommandError {
    arguments(command, 1);
    Sexpr term = command.get(1);
    String label = null;
    if (!term.isAtom() && "!".equals(term.head())) {
      for (int i = 2; i + 1 < term.size(); i++) {
        if (term.get(i).is(":named")) label = symbol(term.get(i + 1), "the name");
      }
    }
    script.assertion(command, term, label);
    batched();
  }

  /** A command now waiting to be read: read at once when each command is to be answered. */
  private void batched() {
    stateChanged();
    if (printSuccess) {
      boolean before = failed;
      failed = false;
      flush();
      if (!failed) success();
      failed = failed || before;
    }
  }

  private void checkSat(List<Long> assumptions) {
    long e = environment();
    int answer = assumptions.isEmpty()
        ? msat_solve(e)
        : msat_solve_with_assumptions(e, toArray(assumptions), assumptions.size());
    lastAnswer = answer;
    answerCurrent = true;
    assumptionsUsed = !assumptions.isEmpty();
    out.println(answer == MSAT_SAT ? "sat" : answer == MSAT_UNSAT ? "unsat" : "unknown");
    if (answer == MSAT_SAT && settings.modelAfterSat()) printModel();
    if (answer == MSAT_UNSAT && settings.coreAfterUnsat()) printCore(true);
  }

  private static long[] toArray(List<Long> terms) {
    long[] a = new long[terms.size()];
    for (int i = 0; i < a.length; i++) a[i] = terms.get(i);
    return a;
  }

  private void checkSatAssuming(Sexpr command) throws CommandError {
    arguments(command, 1);
    if (command.get(1).isAtom()) throw new CommandError("expected a list of literals");
    long e = environment();
    assumptionTexts.clear();
    List<Long> terms = new ArrayList<>();
    for (Sexpr literal : command.get(1).items()) {
      boolean negated =
          !literal.isAtom() && "not".equals(literal.head()) && literal.size() == 2;
      Sexpr atom = negated ? literal.get(1) : literal;
      if (!atom.isAtom() || atom.symbol() == null) {
        throw new CommandError(
            "an assumption is a Boolean constant or its negation, not " + literal.text());
      }
      long term = ScriptText.term(e, scopes, literal);
      if (msat_is_bool_type(e, msat_term_get_type(term)) != 1) {
        throw new CommandError("the assumption " + literal.text() + " is not Boolean");
      }
      terms.add(term);
      assumptionTexts.put(term, literal.text());
    }
    checkSat(terms);
  }

  private void push(Sexpr command) throws CommandError {
    int levels = levels(command);
    long e = environment();
    for (int i = 0; i < levels; i++) {
      msat_push_backtrack_point(e);
      scopes.push();
    }
    stateChanged();
    success();
  }

  private void pop(Sexpr command) throws CommandError {
    int levels = levels(command);
    if (levels > scopes.depth()) {
      throw new CommandError("cannot pop " + levels + " level" + (levels == 1 ? "" : "s")
          + ": " + scopes.depth() + " pushed");
    }
    for (int i = 0; i < levels; i++) {
      msat_pop_backtrack_point(env);
      scopes.pop();
    }
    stateChanged();
    success();
  }

  private static int levels(Sexpr command) throws CommandError {
    if (command.size() == 1) return 1;
    arguments(command, 1);
    return numeral(command.get(1));
  }

  private void requireSat(String what, boolean enabled, String option) throws CommandError {
    if (!enabled) throw new CommandError(what + " needs (set-option " + option + " true)");
    if (!answerCurrent || lastAnswer != MSAT_SAT) {
      throw new CommandError(what + " needs a check answered sat just before");
    }
  }

  private void requireUnsat(String what, boolean enabled, String option) throws CommandError {
    if (!enabled) throw new CommandError(what + " needs (set-option " + option + " true)");
    if (!answerCurrent || lastAnswer != MSAT_UNSAT) {
      throw new CommandError(what + " needs a check answered unsat just before");
    }
  }

  private void getModel(Sexpr command) throws CommandError {
    arguments(command, 0);
    requireSat("get-model", produceModels, ":produce-models");
    printModel();
  }

  private void printModel() {
    new ModelPrinter(env, scopes).print(out);
  }

  private void getValue(Sexpr command) throws CommandError {
    arguments(command, 1);
    requireSat("get-value", produceModels, ":produce-models");
    if (command.get(1).isAtom() || command.get(1).size() == 0) {
      throw new CommandError("expected a non-empty list of terms");
    }
    ModelPrinter printer = new ModelPrinter(env, scopes);
    List<String> pairs = new ArrayList<>();
    for (Sexpr term : command.get(1).items()) {
      long t = ScriptText.term(env, scopes, term);
      pairs.add("(" + term.text() + " " + printer.value(msat_get_model_value(env, t)) + ")");
    }
    out.println("(" + String.join(" ", pairs) + ")");
  }

  private void getAssignment(Sexpr command) throws CommandError {
    arguments(command, 0);
    requireSat("get-assignment", produceAssignments, ":produce-assignments");
    List<String> pairs = new ArrayList<>();
    for (Scopes.Named n : scopes.named()) {
      long value = msat_get_model_value(env, n.term());
      pairs.add("(" + n.label() + " " + (msat_term_is_true(env, value) == 1) + ")");
    }
    out.println("(" + String.join(" ", pairs) + ")");
  }

  private void getUnsatCore(Sexpr command) throws CommandError {
    arguments(command, 0);
    requireUnsat("get-unsat-core", produceCores, ":produce-unsat-cores");
    printCore(false);
  }

  /** The core as the names of its named assertions; with unnamed too, their text as well. */
  private void printCore(boolean withUnnamed) {
    Map<Long, String> labels = new HashMap<>();
    for (Scopes.Named n : scopes.named()) labels.put(n.term(), n.label());
    List<String> items = new ArrayList<>();
    for (long term : msat_get_unsat_core(env)) {
      String label = labels.get(term);
      if (label != null) {
        items.add(label);
      } else if (withUnnamed) {
        items.add(assertionTexts.getOrDefault(term, msat_term_repr(term)));
      }
    }
    out.println("(" + String.join(" ", items) + ")");
  }

  private void getUnsatAssumptions(Sexpr command) throws CommandError {
    arguments(command, 0);
    requireUnsat("get-unsat-assumptions", produceAssumptions, ":produce-unsat-assumptions");
    List<String> items = new ArrayList<>();
    if (assumptionsUsed) {
      for (long term : msat_get_unsat_assumptions(env)) {
        items.add(assumptionTexts.getOrDefault(term, msat_term_repr(term)));
      }
    }
    out.println("(" + String.join(" ", items) + ")");
  }

  private void reset(Sexpr command) throws CommandError {
    arguments(command, 0);
    success(); // as the options stood before the reset
    script.clear();
    destroyEnvironment();
    scopes.clear();
    assertionTexts.clear();
    assumptionTexts.clear();
    logic = null;
    printSuccess = false;
    produceModels = settings.modelAfterSat();
    produceCores = settings.coreAfterUnsat();
    produceAssumptions = false;
    produceAssignments = false;
    randomSeed = null;
    stateChanged();
  }

  private void resetAssertions(Sexpr command) throws CommandError {
    arguments(command, 0);
    script.clear();
    if (env != 0) msat_reset_env(env);
    scopes.clear();
    assertionTexts.clear();
    stateChanged();
    success();
  }

  private void echo(Sexpr command) throws CommandError {
    arguments(command, 1);
    if (!command.get(1).isString()) throw new CommandError("echo takes a string literal");
    out.println(command.get(1).atom());
  }
}
