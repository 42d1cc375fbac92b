package org.tamo_vek.velo_zan.solvers.mathsat5.examples;

import static org.tamo_vek.velo_zan.solvers.mathsat5.Mathsat5NativeApi.*;

import java.io.IOException;
import java.io.InputStream;
import java.io.InputStreamReader;
import java.io.PrintStream;
import java.io.Reader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import org.tamo_vek.velo_zan.solvers.mathsat5.examples.frontend.Interpreter;

/**
 * A command-line SMT-LIB 2 solver on the public Java API.
 *
 * <pre>
 *   java -jar quiltbind-examples.jar [--model] [--core | --print] FILE|-
 *   java -jar quiltbind-examples.jar --version
 * </pre>
 *
 * Runs the script's commands one by one and answers each as SMT-LIB 2.6 says (see
 * {@link Interpreter}). --model prints the model after every sat answer and --core the unsat
 * core after every unsat answer (the names of named assertions, the text of the others), as
 * if the script asked for them. --print writes the formula back as an SMT-LIB 2 script
 * instead of solving it. Exit status 1 when some command was answered with an error or the
 * input cannot be read (one line on stderr), 2 for a bad command line.
 */
public final class SolverFrontEnd {
  private static final String USAGE =
      "usage: SolverFrontEnd [--model] [--core | --print] FILE|-   or   SolverFrontEnd --version";

  private SolverFrontEnd() {}

  public static void main(String[] args) {
    System.exit(run(args, System.in, System.out, System.err));
  }

  /** The whole program, with its streams given, answering the exit status. */
  static int run(String[] args, InputStream in, PrintStream out, PrintStream err) {
    boolean core = false;
    boolean print = false;
    boolean model = false;
    String input = null;
    for (String arg : args) {
      switch (arg) {
        case "--version":
          out.println(msat_get_version());
          return 0;
        case "--core":
          core = true;
          break;
        case "--model":
          model = true;
          break;
        case "--print":
          print = true;
          break;
        case "-h":
        case "--help":
          out.println(USAGE);
          return 0;
        default:
          if (arg.startsWith("--") || input != null) {
            err.println("error: unexpected argument '" + arg + "'; " + USAGE);
            return 2;
          }
          input = arg;
      }
    }
    if (input == null || (print && (core || model))) {
      err.println("error: " + USAGE);
      return 2;
    }
    try {
      if (print) return print(input, in, out, err);
      try (Reader reader = input.equals("-")
               ? new InputStreamReader(in, StandardCharsets.UTF_8)
               : Files.newBufferedReader(Path.of(input), StandardCharsets.UTF_8);
           Interpreter interpreter = new Interpreter(out, new Interpreter.Settings(model, core))) {
        interpreter.run(reader);
        return interpreter.failed() ? 1 : 0;
      }
    } catch (NoSuchFileException e) {
      err.println("error: no such file: " + input);
      return 1;
    } catch (IOException | RuntimeException e) {
      err.println("error: cannot read " + input + ": " + oneLine(e.getMessage()));
      return 1;
    }
  }

  private static String oneLine(String text) {
    return text == null ? "(no message)" : text.strip().replaceAll("\\s*\\R\\s*", " ");
  }

  /** The whole script read as one formula and written back. */
  private static int print(String input, InputStream in, PrintStream out, PrintStream err)
      throws IOException {
    String script = input.equals("-") ? new String(in.readAllBytes(), StandardCharsets.UTF_8)
                                      : Files.readString(Path.of(input), StandardCharsets.UTF_8);
    long cfg = msat_create_config();
    long env = msat_create_env(cfg);
    try {
      out.print(msat_to_smtlib2(env, msat_from_smtlib2(env, script)));
      out.flush();
      return 0;
    } catch (IllegalArgumentException e) {
      err.println("error: " + oneLine(e.getMessage()));
      return 1;
    } finally {
      msat_destroy_env(env);
      msat_destroy_config(cfg);
    }
  }
}
