package org.tamo_vek.velo_zan.solvers.mathsat5.examples.frontend;

import java.io.IOException;
import java.io.Reader;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Deque;
import java.util.List;

/**
 * Reads SMT-LIB 2 text one top-level s-expression at a time, so that commands can be answered
 * while standard input is still open. Iterative: nesting depth costs heap, not stack.
 */
public final class SexprReader {
  /** Text that is no s-expression, with the place where the reader found the fault. */
  public static final class SyntaxError extends Exception {
    private static final long serialVersionUID = 1L;
    final Sexpr.Position position;
    /** Whether the input ended inside the expression (nothing more can be read). */
    final boolean atEnd;

    SyntaxError(Sexpr.Position position, String message, boolean atEnd) {
      super(position + ": " + message);
      this.position = position;
      this.atEnd = atEnd;
    }
  }

  private final Reader in;
  private int peeked = -2; // -2: nothing peeked
  private StringBuilder source; // what the current expression has read so far
  private int line = 1;
  private int column = 1;

  public SexprReader(Reader in) {
    this.in = in;
  }

  /** The next top-level s-expression, or null at the end of the input. */
  public Sexpr next() throws IOException, SyntaxError {
    Deque<List<Sexpr>> open = new ArrayDeque<>();
    Deque<Sexpr.Position> starts = new ArrayDeque<>();
    Deque<Integer> begins = new ArrayDeque<>();
    source = new StringBuilder();
    while (true) {
      skipSpaceAndComments();
      Sexpr.Position here = new Sexpr.Position(line, column);
      int c = peek();
      Sexpr done;
      if (c == -1) {
        if (open.isEmpty()) return null;
        throw new SyntaxError(
            here, "missing ')': the '(' at " + starts.peek() + " is not closed", true);
      } else if (c == '(') {
        begins.push(source.length());
        take();
        open.push(new ArrayList<>());
        starts.push(here);
        continue;
      } else if (c == ')') {
        take();
        if (open.isEmpty()) throw new SyntaxError(here, "unexpected ')'", false);
        done = Sexpr.list(open.pop(), starts.pop(), source, begins.pop(), source.length());
      } else {
        done = Sexpr.atom(readAtom(here), here);
      }
      if (open.isEmpty()) {
        source = null;
        return done;
      }
      open.peek().add(done);
    }
  }

  private String readAtom(Sexpr.Position start) throws IOException, SyntaxError {
    StringBuilder atom = new StringBuilder();
    int c = peek();
    if (c == '|' || c == '"') {
      int quote = take();
      atom.append((char) quote);
      while (true) {
        int d = take();
        if (d == -1) {
          throw new SyntaxError(start,
              quote == '|' ? "unterminated quoted symbol" : "unterminated string literal", true);
        }
        atom.append((char) d);
        if (d == quote) {
          // In a string literal "" stands for one quote character.
          if (quote == '"' && peek() == '"') {
            atom.append((char) take());
            continue;
          }
          return atom.toString();
        }
        if (quote == '|' && d == '\\') {
          throw new SyntaxError(start, "a quoted symbol cannot contain '\\'", false);
        }
      }
    }
    while ((c = peek()) != -1 && !Character.isWhitespace(c) && c != '(' && c != ')' && c != ';'
        && c != '|' && c != '"') {
      atom.append((char) take());
    }
    return atom.toString();
  }

  private void skipSpaceAndComments() throws IOException {
    while (true) {
      int c = peek();
      if (c == ';') {
        while ((c = peek()) != -1 && c != '\n') take();
      } else if (c != -1 && Character.isWhitespace(c)) {
        take();
      } else {
        return;
      }
    }
  }

  private int peek() throws IOException {
    if (peeked == -2) peeked = in.read();
    return peeked;
  }

  private int take() throws IOException {
    int c = peek();
    peeked = -2;
    if (source != null && c != -1) source.append((char) c);
    if (c == '\n') {
      line++;
      column = 1;
    } else if (c != -1) {
      column++;
    }
    return c;
  }
}
