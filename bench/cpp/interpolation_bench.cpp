// Interpolation over the unsatisfiable SMT-LIB regression problems: each problem's assertions
// are split twice into A and B (A = the first half; A = the odd positions), and each
// interpolant is checked by solvers of their own (A implies it, it contradicts B, it speaks
// of shared symbols only) and compared with A (whether it is as strong as A's projection).
//
//   qbbench_interpolation DIR [--limit MS] [--jobs N] [--out FILE] [--detail FILE]
//                             [--sequences on|off|only] [--only TEXT]
//
// DIR holds MANIFEST.tsv and <logic>/NNN.smt2. Prints a table per logic (and writes it to
// FILE when given); --detail writes one line per partition (outcome, strength, size, time
// and the interpolant) for looking into single problems. Then (unless --sequences off) the
// sequences: the example's unrolled system and the problems of 3 to 20 assertions, one group
// per assertion, every cut timed and checked (FILE.sequences gets that table). --only keeps the
// problems whose path contains TEXT (QF_BV/002, say), for looking into one of them.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "mathsat.h"

namespace {

using clock_type = std::chrono::steady_clock;

// One manifest row: `path` is already joined to the benchmark directory, so workers can open it as
// it stands.
struct problem {
  std::string logic, path;
};

// Keeps a row only when columns 6 and 7, the expected answer and Z3's, both read "unsat". Rows of
// seven or fewer columns are skipped, and a manifest that cannot be opened gives an empty list,
// which main reports with exit code 1.
std::vector<problem> unsat_problems(const std::string &dir) {
  std::ifstream in(dir + "/MANIFEST.tsv");
  std::vector<problem> out;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string> cols;
    std::stringstream ss(line);
    for (std::string c; std::getline(ss, c, '\t');) cols.push_back(c);
    // problem repo source_path commit logic features expected z3 ...
    if (cols.size() > 7 && cols[6] == "unsat" && cols[7] == "unsat")
      out.push_back({cols[4], dir + "/" + cols[0]});
  }
  return out;
}

// The top-level commands of a script: the declarations and definitions as one prefix, and the
// assertions' bodies.
struct script {
  // Holds every command kept that is not an assertion, in script order, even one that stood
  // between two assertions. run_partition puts the whole of it before each assertion it parses.
  std::string prefix;
  std::vector<std::string> assertions;
};

// Scans characters rather than parsing: each pass of the outer loop skips a comment or stray
// character, or cuts out one balanced top-level command and sorts it by its first word.
script split(const std::string &text) {
  script out;
  std::size_t i = 0, n = text.size();
  while (i < n) {
    if (text[i] == ';') {
      while (i < n && text[i] != '\n') ++i;
      continue;
    }
    if (text[i] != '(') {
      ++i;
      continue;
    }
    std::size_t start = i;
    int depth = 0;
    // Comments, string literals and quoted symbols are stepped over here because a parenthesis
    // inside them must not change `depth`.
    for (; i < n; ++i) {
      char c = text[i];
      if (c == ';') {
        while (i < n && text[i] != '\n') ++i;
      } else if (c == '"') {
        // A doubled quote inside a literal is an escaped quote, not its end. In "a""b" the scan
        // meets the second quote, sees a third right behind it, jumps over both and stops at the
        // last one.
        for (++i; i < n && !(text[i] == '"' && (i + 1 >= n || text[i + 1] != '"')); ++i)
          if (text[i] == '"') ++i;
      } else if (c == '|') {
        // Stops on the closing bar; the enclosing loop's own increment then moves past it.
        for (++i; i < n && text[i] != '|'; ++i) {
        }
      } else if (c == '(') {
        ++depth;
      } else if (c == ')' && --depth == 0) {
        // The break skips the loop's increment, so the closing parenthesis is passed by hand;
        // otherwise it would be missing from `command`.
        ++i;
        break;
      }
    }
    std::string command = text.substr(start, i - start);
    std::size_t head = command.find_first_not_of("( \t\r\n");
    std::string word = command.substr(head, command.find_first_of(" \t\r\n()", head) - head);
    if (word == "assert") {
      // Takes what lies between the word and the command's final parenthesis. For "(assert p)", 10
      // characters long, body is 1 + 6 = 7 and the length 10 - 1 - 7 = 2, which gives " p".
      std::size_t body = command.find("assert") + 6;
      out.assertions.push_back(command.substr(body, command.size() - 1 - body));
    } else if (word != "check-sat" && word != "exit" && word.rfind("get-", 0) != 0 &&
               word != "set-info" && word != "set-option") {
      out.prefix += command + "\n";
    }
  }
  return out;
}

// Calls visit on every subterm of root once.
template <class F>
void walk(msat_term root, F &&visit) {
  // An explicit stack keeps deep terms from exhausting the call stack. A shared subterm may be
  // pushed several times, but the id set lets only its first pop through.
  std::vector<msat_term> todo{root};
  std::set<std::size_t> seen;
  while (!todo.empty()) {
    msat_term t = todo.back();
    todo.pop_back();
    if (!seen.insert(msat_term_id(t)).second) continue;
    visit(t);
    for (std::size_t i = 0; i < msat_term_arity(t); ++i) todo.push_back(msat_term_get_arg(t, i));
  }
}

// The name of an uninterpreted symbol's application, or "".
std::string symbol_name(msat_env e, msat_term t) {
  // Both constants and function applications count, so a function's name is found at its
  // application and its arguments are reached by walk separately.
  if (!msat_term_is_constant(e, t) && !msat_term_is_uf(e, t)) return "";
  char *name = msat_decl_get_name(msat_term_get_decl(t));
  std::string out = name;
  // The library hands over ownership of the name, so it is copied into a string first and then
  // freed.
  msat_free(name);
  return out;
}

// Adds to `names` without clearing it, so calling it for several terms collects the union of their
// symbols.
void symbols(msat_env e, msat_term root, std::set<std::string> &names) {
  walk(root, [&](msat_term t) {
    if (std::string name = symbol_name(e, t); !name.empty()) names.insert(name);
  });
}

// Counts distinct subterms, not occurrences: f(x, x) has size 2.
std::size_t dag_size(msat_term root) {
  std::size_t n = 0;
  walk(root, [&](msat_term) { ++n; });
  return n;
}

// Passed to the solver by address, so it has to outlive every solve that may still call
// past_deadline.
struct stop_at {
  clock_type::time_point end;
};

// A nonzero answer tells the solver to give up, which msat_solve reports as neither SAT nor UNSAT.
int past_deadline(void *data) { return clock_type::now() >= static_cast<stop_at *>(data)->end; }

// The answer for a conjunction in a fresh environment sharing e's terms, within seconds.
msat_result check(msat_config cfg, msat_env e, const std::vector<msat_term> &parts,
                  double seconds) {
  // Each query gets its own environment so that nothing asserted here reaches `e` or a later
  // query. Since terms are shared, `parts` can be asserted without copying them over.
  msat_env s = msat_create_shared_env(cfg, e);
  stop_at deadline{clock_type::now() +
                   std::chrono::milliseconds(static_cast<long>(seconds * 1000))};
  msat_set_termination_callback(s, past_deadline, &deadline);
  for (msat_term p : parts) msat_assert_formula(s, p);
  msat_result r = msat_solve(s);
  // Destroyed before `deadline` goes out of scope, as the callback holds its address.
  msat_destroy_env(s);
  return r;
}

// Starting from true makes an empty list a valid input whose conjunction is true.
msat_term conjunction(msat_env e, const std::vector<msat_term> &parts) {
  msat_term c = msat_make_true(e);
  for (msat_term p : parts) c = msat_make_and(e, c, p);
  return c;
}

// For(all constants of parts that `other` does not mention). not (and parts), or an error
// term where parts have functions of their own (that closure is not first order) or,
// unless floats, floating-point constants of their own.
msat_term closed_negation(msat_env e, const std::vector<msat_term> &parts,
                          const std::set<std::string> &other, bool floats) {
  // Parallel lists: from[i] is a constant and to[i] the variable that replaces it.
  std::vector<msat_term> from, to;
  bool functions = false;
  for (msat_term part : parts)
    walk(part, [&](msat_term t) {
      std::string name = symbol_name(e, t);
      if (name.empty() || other.count(name)) return;
      if (msat_term_is_uf(e, t) ||
          (!floats && msat_is_fp_type(e, msat_term_get_type(t), nullptr, nullptr) != 0)) {
        // Also set for a floating-point constant when `floats` is false; either case makes the
        // closure unavailable.
        functions = true;
      } else if (std::find_if(from.begin(), from.end(), [&](msat_term f) {
                   // walk removes duplicates only within one part, so a constant occurring in two
                   // assertions has to be looked up here, or it would be listed twice.
                   return msat_term_id(f) == msat_term_id(t);
                 }) == from.end()) {
        from.push_back(t);
        // The variable has the constant's type, and the prefix keeps its name apart from the
        // constant's.
        to.push_back(msat_make_variable(e, ("bench." + name).c_str(), msat_term_get_type(t)));
      }
    });
  if (functions) return msat_term{};
  msat_term body = msat_make_not(e, conjunction(e, parts));
  // The substitution has to come before the quantifiers, because msat_make_forall binds variables
  // and the body still speaks of constants.
  if (!from.empty()) body = msat_apply_substitution(e, body, from.size(), from.data(), to.data());
  for (msat_term v : to) body = msat_make_forall(e, v, body);
  return body;
}

// unchecked: neither check refuted it, but one answered unknown within its time
enum class outcome { undecided, trivial, success, failure, invalid, unchecked };

// The defaults describe a partition that was never decided, which is what an early return from
// run_partition leaves in place.
struct result {
  std::string logic;
  outcome what = outcome::undecided;
  int equivalent = -1;  // 1 equivalent to A's projection, 0 weaker, -1 not determined
  // When equivalent: 1 a weaker interpolant exists, 0 none does, -1 not determined.
  int weaker_exists = -1;
  // Distinct subterms of the interpolant, set only for a non-trivial partition that yielded one.
  std::size_t size = 0;
  // Time of the msat_get_interpolant call alone, without solving or checking.
  double ms = 0;
  bool over_limit = false;
  std::string error;
  std::string text;  // the interpolant, cut short
};

// One partition: A the assertions whose index `in_a` picks.
result run_partition(const problem &p, const script &s, bool odd, unsigned limit_ms) {
  result r;
  r.logic = p.logic;
  msat_config cfg = msat_create_config();
  msat_set_option(cfg, "interpolation", "true");
  msat_set_option(cfg, "interpolation_timeout", std::to_string(limit_ms).c_str());
  msat_env e = msat_create_env(cfg);
  msat_config plain = msat_create_config();
  int ga = msat_create_itp_group(e), gb = msat_create_itp_group(e);
  std::vector<msat_term> a, b;
  bool parsed = true;
  std::size_t n = s.assertions.size();
  for (std::size_t i = 0; i < n && parsed; ++i) {
    msat_term t = msat_from_smtlib2(e, (s.prefix + "(assert " + s.assertions[i] + ")").c_str());
    parsed = !MSAT_ERROR_TERM(t);
    bool in_a = odd ? i % 2 == 0 : i < (n + 1) / 2;  // positions 1, 3, ... counted from 1
    msat_set_itp_group(e, in_a ? ga : gb);
    if (parsed) msat_assert_formula(e, t);
    (in_a ? a : b).push_back(t);
  }
  stop_at solve_deadline{clock_type::now() + std::chrono::seconds(10)};
  msat_set_termination_callback(e, past_deadline, &solve_deadline);
  if (!parsed || msat_solve(e) != MSAT_UNSAT) {
    r.error = parsed ? "not decided in 10 s" : "parse";
    msat_destroy_env(e);
    msat_destroy_config(plain);
    msat_destroy_config(cfg);
    return r;
  }
  msat_set_termination_callback(e, nullptr, nullptr);
  if (a.empty() || b.empty() || check(plain, e, a, 5) == MSAT_UNSAT ||
      check(plain, e, b, 5) == MSAT_UNSAT) {
    r.what = outcome::trivial;
  }
  auto t0 = clock_type::now();
  msat_term itp = msat_get_interpolant(e, &ga, 1);
  r.ms = std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
  r.over_limit = r.ms > limit_ms + 100;
  bool trivial = r.what == outcome::trivial;
  if (MSAT_ERROR_TERM(itp)) {
    const char *m = msat_last_error_message(e);
    r.error = m != nullptr ? m : "";
    if (!trivial) r.what = outcome::failure;
  } else if (!trivial) {
    r.size = dag_size(itp);
    char *printed = msat_to_smtlib2_term(e, itp);
    if (printed != nullptr) {
      r.text = std::string(printed).substr(0, 300);
      msat_free(printed);
    }
    std::set<std::string> in_a, in_b, in_i;
    for (msat_term t : a) symbols(e, t, in_a);
    for (msat_term t : b) symbols(e, t, in_b);
    symbols(e, itp, in_i);
    bool shared = std::all_of(in_i.begin(), in_i.end(),
                              [&](const std::string &x) { return in_a.count(x) && in_b.count(x); });
    std::vector<msat_term> a_not_i(a), i_and_b(b);
    a_not_i.push_back(msat_make_not(e, itp));
    i_and_b.push_back(itp);
    msat_result implied = shared ? check(plain, e, a_not_i, 10) : MSAT_SAT;
    msat_result refutes = implied != MSAT_SAT ? check(plain, e, i_and_b, 10) : MSAT_SAT;
    bool valid = implied == MSAT_UNSAT && refutes == MSAT_UNSAT;
    r.what = valid                                        ? outcome::success
             : implied == MSAT_SAT || refutes == MSAT_SAT ? outcome::invalid
                                                          : outcome::unchecked;
    if (valid) {
      // As strong as A's projection: I and (forall A's own. not A) is unsatisfiable.
      msat_term not_a = closed_negation(e, a, in_b, true);
      if (!MSAT_ERROR_TERM(not_a)) {
        msat_result eq = check(plain, e, {itp, not_a}, 5);
        r.equivalent = eq == MSAT_UNSAT ? 1 : eq == MSAT_SAT ? 0 : -1;
      }
      // Whether a weaker interpolant exists: not I and (forall B's own. not B) is
      // satisfiable (the weakest interpolant, the negation of B's projection, is not I).
      // Not asked over floating point: with B's floating-point constants quantified, Z3
      // ran for minutes and gigabytes without heeding the termination test.
      msat_term not_b = closed_negation(e, b, in_a, false);
      if (r.equivalent == 1 && !MSAT_ERROR_TERM(not_b)) {
        msat_result weaker = check(plain, e, {msat_make_not(e, itp), not_b}, 5);
        r.weaker_exists = weaker == MSAT_SAT ? 1 : weaker == MSAT_UNSAT ? 0 : -1;
      }
    }
  }
  msat_destroy_env(e);
  msat_destroy_config(plain);
  msat_destroy_config(cfg);
  return r;
}

// Sequence interpolation: each assertion (or step) in a group of its own, one check, then the
// cuts A = groups 1..k for k = 1..n-1 asked for in order, as a model checker asks for them.
struct sequence_result {
  std::string name;
  bool decided = false;
  // invalid: A does not imply it or it is consistent with B; unchained: valid, but it does
  // not follow from the cut before and the group added; unchecked: a check undecided in 10 s
  std::size_t cuts = 0, answered = 0, invalid = 0, unchained = 0, unchecked = 0;
  std::vector<double> cut_ms;
  double total_ms = 0;
  std::string error;
};

sequence_result run_sequence(const std::string &name, const std::string &prefix,
                             const std::vector<std::string> &parts, unsigned limit_ms) {
  sequence_result r;
  r.name = name;
  msat_config cfg = msat_create_config();
  msat_set_option(cfg, "interpolation", "true");
  msat_set_option(cfg, "interpolation_timeout", std::to_string(limit_ms).c_str());
  msat_env e = msat_create_env(cfg);
  msat_config plain = msat_create_config();
  std::vector<int> groups;
  std::vector<msat_term> terms;
  for (const std::string &part : parts) {
    msat_term t = msat_from_smtlib2(e, (prefix + "(assert " + part + ")").c_str());
    if (MSAT_ERROR_TERM(t)) {
      r.error = "parse";
      break;
    }
    groups.push_back(msat_create_itp_group(e));
    msat_set_itp_group(e, groups.back());
    msat_assert_formula(e, t);
    terms.push_back(t);
  }
  stop_at solve_deadline{clock_type::now() + std::chrono::seconds(10)};
  msat_set_termination_callback(e, past_deadline, &solve_deadline);
  if (r.error.empty() && msat_solve(e) == MSAT_UNSAT) {
    r.decided = true;
    msat_set_termination_callback(e, nullptr, nullptr);
    std::vector<msat_term> itps;
    for (std::size_t k = 1; k < terms.size(); ++k) {
      ++r.cuts;
      auto t0 = clock_type::now();
      msat_term itp = msat_get_interpolant(e, groups.data(), k);
      double ms = std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
      r.cut_ms.push_back(ms);
      r.total_ms += ms;
      itps.push_back(itp);
      if (MSAT_ERROR_TERM(itp) && r.error.empty()) {
        const char *m = msat_last_error_message(e);
        r.error = m != nullptr ? m : "";
      }
    }
    // Checked after all were taken: the checks must not replace the state they come from.
    for (std::size_t k = 1; k < terms.size(); ++k) {
      msat_term itp = itps[k - 1];
      if (MSAT_ERROR_TERM(itp)) continue;
      ++r.answered;
      std::vector<msat_term> a_not_i(terms.begin(), terms.begin() + static_cast<long>(k));
      std::vector<msat_term> i_and_b(terms.begin() + static_cast<long>(k), terms.end());
      a_not_i.push_back(msat_make_not(e, itp));
      i_and_b.push_back(itp);
      msat_result implied = check(plain, e, a_not_i, 10), refutes = check(plain, e, i_and_b, 10);
      // Each follows from the one before and the group added.
      msat_result chained =
          k > 1 && !MSAT_ERROR_TERM(itps[k - 2])
              ? check(plain, e, {itps[k - 2], terms[k - 1], msat_make_not(e, itp)}, 10)
              : MSAT_UNSAT;
      if (implied == MSAT_SAT || refutes == MSAT_SAT)
        ++r.invalid;
      else if (implied != MSAT_UNSAT || refutes != MSAT_UNSAT)
        ++r.unchecked;
      else if (chained == MSAT_SAT)
        ++r.unchained;
      else if (chained != MSAT_UNSAT)
        ++r.unchecked;
    }
  } else if (r.error.empty()) {
    r.error = "not decided in 10 s";
  }
  msat_destroy_env(e);
  msat_destroy_config(plain);
  msat_destroy_config(cfg);
  return r;
}

// The unrolled system of the sequence example, over `steps` steps: a counter from 0 up by 2
// per step that should never be 7.
std::vector<std::string> counter_system(int steps, std::string &prefix) {
  prefix.clear();
  for (int i = 0; i <= steps; ++i) prefix += "(declare-fun x" + std::to_string(i) + " () Int)";
  std::vector<std::string> parts{"(= x0 0)"};
  for (int i = 1; i <= steps; ++i)
    parts.push_back("(= x" + std::to_string(i) + " (+ x" + std::to_string(i - 1) + " 2))");
  parts.push_back("(= x" + std::to_string(steps) + " 7)");
  return parts;
}

// Takes a copy so that sorting leaves the caller's samples alone. An even count averages the
// middle pair, so {1, 2, 3, 10} gives 2.5; no samples give 0.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// Runs the sequences (the example's system at three lengths, and every problem of 3 to 20
// assertions, one group each) and prints a table per source.
int run_sequences(const std::vector<problem> &problems, unsigned limit, unsigned jobs,
                  const std::string &out_file) {
  bool progress = std::getenv("QB_BENCH_PROGRESS") != nullptr;
  struct job {
    std::string source, name, prefix;
    std::vector<std::string> parts;
  };
  std::vector<job> work;
  for (int steps : {4, 16, 64}) {
    job j{
        "counter, " + std::to_string(steps) + " steps", "counter" + std::to_string(steps), "", {}};
    j.parts = counter_system(steps, j.prefix);
    work.push_back(std::move(j));
  }
  for (const problem &p : problems) {
    std::ifstream in(p.path);
    std::stringstream text;
    text << in.rdbuf();
    script s = split(text.str());
    if (s.assertions.size() >= 3 && s.assertions.size() <= 20)
      work.push_back({p.logic, p.path, s.prefix, s.assertions});
  }
  std::vector<sequence_result> results(work.size());
  std::atomic<std::size_t> next{0};
  std::mutex log;
  auto worker = [&] {
    for (std::size_t k; (k = next.fetch_add(1)) < work.size();) {
      if (progress) {
        std::lock_guard<std::mutex> lock(log);
        std::fprintf(stderr, "[sequence %zu/%zu] %s\n", k + 1, work.size(), work[k].name.c_str());
      }
      results[k] = run_sequence(work[k].name, work[k].prefix, work[k].parts, limit);
      const sequence_result &r = results[k];
      if (r.decided && (r.answered < r.cuts || r.invalid + r.unchained + r.unchecked != 0)) {
        std::lock_guard<std::mutex> lock(log);
        std::fprintf(stderr,
                     "sequence %s: %zu of %zu cuts, %zu invalid, %zu not following, %zu "
                     "unchecked: %s\n",
                     r.name.c_str(), r.answered, r.cuts, r.invalid, r.unchained, r.unchecked,
                     r.error.c_str());
      }
    }
  };
  std::vector<std::thread> threads;
  for (unsigned j = 0; j < jobs; ++j) threads.emplace_back(worker);
  for (auto &t : threads) t.join();

  struct row {
    int sequences = 0, decided = 0, complete = 0;
    std::size_t cuts = 0, answered = 0, invalid = 0, unchained = 0, unchecked = 0;
    std::vector<double> cut_ms, total_ms;
  };
  std::map<std::string, row> rows;
  std::vector<std::string> order;
  row total;
  for (std::size_t k = 0; k < work.size(); ++k) {
    const sequence_result &r = results[k];
    if (rows.count(work[k].source) == 0) order.push_back(work[k].source);
    for (row *w : {&rows[work[k].source], &total}) {
      ++w->sequences;
      if (!r.decided) continue;
      ++w->decided;
      w->complete += r.answered == r.cuts && r.invalid + r.unchained + r.unchecked == 0;
      w->cuts += r.cuts;
      w->answered += r.answered;
      w->invalid += r.invalid;
      w->unchained += r.unchained;
      w->unchecked += r.unchecked;
      w->cut_ms.insert(w->cut_ms.end(), r.cut_ms.begin(), r.cut_ms.end());
      w->total_ms.push_back(r.total_ms);
    }
  }
  std::ostringstream table;
  table << "| sequences of | sequences | decided | every cut answered and checked | cuts | "
           "answered | invalid | not following the cut before | check undecided | median ms per "
           "cut | slowest cut ms | median ms per sequence |\n"
        << "|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|\n";
  auto line = [&](const std::string &name, const row &w) {
    char buf[512];
    double slowest = w.cut_ms.empty() ? 0 : *std::max_element(w.cut_ms.begin(), w.cut_ms.end());
    std::snprintf(buf, sizeof buf,
                  "| %s | %d | %d | %d | %zu | %zu | %zu | %zu | %zu | %.0f | %.0f | %.0f |\n",
                  name.c_str(), w.sequences, w.decided, w.complete, w.cuts, w.answered, w.invalid,
                  w.unchained, w.unchecked, median(w.cut_ms), slowest, median(w.total_ms));
    table << buf;
  };
  for (const std::string &name : order) line(name, rows[name]);
  line("**all**", total);
  std::printf("\nsequence interpolation (one check per sequence, cuts asked for in order):\n%s",
              table.str().c_str());
  if (!out_file.empty()) std::ofstream(out_file) << table.str();
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [--limit MS] [--jobs N] [--out FILE]\n", argv[0]);
    return 2;
  }
  std::string dir = argv[1], out_file, detail_file;
  bool progress = std::getenv("QB_BENCH_PROGRESS") != nullptr;
  unsigned limit = 5000, jobs = 4;
  std::string sequences = "on", only;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--limit"))
      limit = static_cast<unsigned>(std::stoul(argv[i + 1]));
    else if (!std::strcmp(argv[i], "--jobs"))
      jobs = static_cast<unsigned>(std::stoul(argv[i + 1]));
    else if (!std::strcmp(argv[i], "--out"))
      out_file = argv[i + 1];
    else if (!std::strcmp(argv[i], "--detail"))
      detail_file = argv[i + 1];
    else if (!std::strcmp(argv[i], "--sequences"))
      sequences = argv[i + 1];
    else if (!std::strcmp(argv[i], "--only"))
      only = argv[i + 1];
  }
  std::vector<problem> problems = unsat_problems(dir);
  problems.erase(
      std::remove_if(problems.begin(), problems.end(),
                     [&](const problem &p) { return p.path.find(only) == std::string::npos; }),
      problems.end());
  if (problems.empty()) {
    std::fprintf(stderr, "no unsatisfiable problems in %s/MANIFEST.tsv\n", dir.c_str());
    return 1;
  }
  if (sequences == "only") return run_sequences(problems, limit, jobs, out_file);
  std::vector<result> results(problems.size() * 2);
  std::atomic<std::size_t> next{0};
  std::mutex log;
  auto worker = [&] {
    for (std::size_t k; (k = next.fetch_add(1)) < results.size();) {
      const problem &p = problems[k / 2];
      std::ifstream in(p.path);
      std::stringstream text;
      text << in.rdbuf();
      results[k] = run_partition(p, split(text.str()), k % 2 == 1, limit);
      const result &r = results[k];
      if (progress) {
        std::lock_guard<std::mutex> lock(log);
        std::fprintf(stderr, "[%zu/%zu] %s %s\n", k + 1, results.size(), p.path.c_str(),
                     k % 2 ? "odd" : "half");
      }
      if (r.what == outcome::failure || r.what == outcome::invalid ||
          r.what == outcome::unchecked || r.over_limit) {
        std::lock_guard<std::mutex> lock(log);
        std::fprintf(stderr, "%s (%s): %s %.0f ms %s\n", p.path.c_str(), k % 2 ? "odd" : "half",
                     r.what == outcome::invalid     ? "INVALID"
                     : r.what == outcome::unchecked ? "check undecided"
                                                    : "failed",
                     r.ms, r.error.c_str());
      }
    }
  };
  std::vector<std::thread> threads;
  for (unsigned j = 0; j < jobs; ++j) threads.emplace_back(worker);
  for (auto &t : threads) t.join();

  struct row {
    int partitions = 0, undecided = 0, trivial = 0, nontrivial = 0, success = 0, invalid = 0,
        unchecked = 0, equivalent = 0, determined = 0, equivalent_weaker = 0, weaker_unknown = 0,
        over_limit = 0;
    std::vector<double> sizes, times;
  };
  std::map<std::string, row> rows;
  row total;
  for (const result &r : results) {
    for (row *w : {&rows[r.logic], &total}) {
      ++w->partitions;
      w->over_limit += r.over_limit;
      switch (r.what) {
        case outcome::undecided:
          ++w->undecided;
          break;
        case outcome::trivial:
          ++w->trivial;
          break;
        case outcome::invalid:
          ++w->nontrivial;
          ++w->invalid;
          break;
        case outcome::unchecked:
          ++w->nontrivial;
          ++w->unchecked;
          break;
        case outcome::failure:
          ++w->nontrivial;
          w->times.push_back(r.ms);
          break;
        case outcome::success:
          ++w->nontrivial;
          ++w->success;
          w->sizes.push_back(static_cast<double>(r.size));
          w->times.push_back(r.ms);
          if (r.equivalent >= 0) {
            ++w->determined;
            w->equivalent += r.equivalent;
            w->equivalent_weaker += r.equivalent == 1 && r.weaker_exists == 1;
            w->weaker_unknown += r.equivalent == 1 && r.weaker_exists == -1;
          }
          break;
      }
    }
  }
  std::ostringstream table;
  table
      << "| logic | partitions | not decided | trivial | non-trivial | interpolants | success | "
         "invalid | equivalent to A | equivalent, a weaker one exists | median size | median ms | "
         "over the limit |\n"
      << "|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|\n";
  auto line = [&](const std::string &name, const row &w) {
    char buf[512];
    double rate = w.nontrivial ? 100.0 * w.success / w.nontrivial : 0;
    std::string eq = w.determined
                         ? std::to_string(w.equivalent) + "/" + std::to_string(w.determined) +
                               " (" + std::to_string(100 * w.equivalent / w.determined) + "%)"
                         : "-";
    std::string weaker =
        w.determined
            ? std::to_string(w.equivalent_weaker) + "/" + std::to_string(w.determined) + " (" +
                  std::to_string(100 * w.equivalent_weaker / w.determined) + "%)" +
                  (w.weaker_unknown ? ", " + std::to_string(w.weaker_unknown) + " open" : "")
            : "-";
    std::snprintf(buf, sizeof buf,
                  "| %s | %d | %d | %d | %d | %d | %.0f%% | %d | %s | %s | %.0f | %.0f | %d |\n",
                  name.c_str(), w.partitions, w.undecided, w.trivial, w.nontrivial, w.success, rate,
                  w.invalid, eq.c_str(), weaker.c_str(), median(w.sizes), median(w.times),
                  w.over_limit);
    table << buf;
  };
  for (const auto &[name, w] : rows) line(name, w);
  line("**all**", total);
  std::printf("%s", table.str().c_str());
  std::printf(
      "\ntime limit %u ms per interpolant; times are of msat_get_interpolant on non-trivial "
      "partitions (failures included); %d interpolants whose check answered unknown in 10 s are "
      "counted neither as success nor as invalid\n",
      limit, total.unchecked);
  std::fflush(stdout);  // the sequences run long: this table is not to wait for them
  if (!out_file.empty()) std::ofstream(out_file) << table.str();
  if (!detail_file.empty()) {
    static const char *const names[] = {"undecided", "trivial", "success",
                                        "failure",   "invalid", "unchecked"};
    std::ofstream detail(detail_file);
    for (std::size_t k = 0; k < results.size(); ++k) {
      const result &r = results[k];
      std::string text = r.error.empty() ? r.text : r.error;
      std::replace(text.begin(), text.end(), '\n', ' ');
      detail << problems[k / 2].path << '\t' << (k % 2 ? "odd" : "half") << '\t'
             << names[static_cast<int>(r.what)] << '\t' << r.equivalent << '\t' << r.weaker_exists
             << '\t' << r.size << '\t' << static_cast<long>(r.ms) << '\t' << text << '\n';
    }
  }
  if (sequences == "on")
    run_sequences(problems, limit, jobs, out_file.empty() ? "" : out_file + ".sequences");
  return 0;
}
