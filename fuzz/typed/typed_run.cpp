// The seeded run of the typed formula fuzzer: formula i of seed s is always the same. Formulas
// run in child processes, a batch each, so that a Z3 exit() or a crash is a finding of its
// formula rather than the end of the run; each formula may also go, as SMT-LIB text, to a
// second solver (cvc5), and a sat/unsat disagreement is a finding.
//
//   typed_run [--seed S] [--count N] [--first I] [--batch B] [--depth D] [--cvc5 PATH]
//             [--findings DIR] [--show I]
// Exit status 0 when nothing was found, 1 otherwise; the figures of the run go to stdout.
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "exercise.h"

namespace {

struct options {
  std::uint64_t seed = 1;
  unsigned count = 200, first = 0, batch = 25, depth = 4, hang_seconds = 90;
  std::string cvc5, findings;
  long show = -1;
};

std::uint64_t formula_seed(std::uint64_t seed, unsigned index) {
  std::uint64_t x = seed * 0x9e3779b97f4a7c15ull + index + 1;
  x ^= x >> 31;
  x *= 0xbf58476d1ce4e5b9ull;
  return x ^ (x >> 29);
}

// cvc5 reads the printed script with the engine's names for what it offers itself.
std::string for_cvc5(const std::string &text) {
  std::string s = std::regex_replace(
      text, std::regex(R"(\(declare-fun quiltbind\.(exp|sin|asin) \(Real\) Real\)\n?)"), "");
  s = std::regex_replace(s, std::regex(R"(\(quiltbind\.(exp|sin) )"), "($1 ");
  s = std::regex_replace(s, std::regex(R"(\(quiltbind\.asin )"), "(arcsin ");
  s = std::regex_replace(s, std::regex(R"(([ (])pi([ )]))"), "$1real.pi$2");
  return "(set-logic ALL)\n" + s + "\n(check-sat)\n";
}

// cvc5's answer: sat, unsat, or what else it said (unknown, an error, a timeout).
std::string ask_cvc5(const std::string &path, const std::string &script,
                     const std::string &scratch) {
  {
    std::ofstream out(scratch);
    out << script;
  }
  std::string command =
      "timeout 10 " + path + " --lang smt2 --fp-exp --tlimit=3000 -q " + scratch + " 2>&1";
  FILE *p = popen(command.c_str(), "r");
  if (p == nullptr) return "error: cannot start cvc5";
  std::string output;
  std::array<char, 512> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), p) != nullptr) output += buffer.data();
  pclose(p);
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  if (output == "sat" || output == "unsat") return output;
  return output.rfind("unknown", 0) == 0 ? "unknown" : "error: " + output.substr(0, 200);
}

// The child's side of the pipe: one line per event, index first.
void say(int fd, const std::string &line) {
  std::string l = line + "\n";
  for (std::size_t off = 0; off < l.size();) {
    ssize_t n = write(fd, l.data() + off, l.size() - off);
    if (n <= 0) return;
    off += static_cast<std::size_t>(n);
  }
}

std::string one_line(std::string s) {
  for (char &c : s)
    if (c == '\n') c = '\x1f';
  return s;
}

void run_batch(const options &o, unsigned from, unsigned to, int fd) {
  const std::string scratch = "/tmp/typed_run." + std::to_string(getpid()) + ".smt2";
  for (unsigned i = from; i < to; ++i) {
    say(fd, "start " + std::to_string(i));
    // Every operation runs under a termination test of a second or two: a formula still
    // running after this long did not obey it, and SIGALRM ends the child as a finding.
    alarm(o.hang_seconds);
    typed::seeded_choices c(formula_seed(o.seed, i));
    auto report = [&](const std::string &what, const std::string &detail) {
      say(fd, "finding " + std::to_string(i) + " " + one_line(what + "\n" + detail));
    };
    typed::outcome out = typed::exercise(c, report, o.depth);
    std::string other = "-";
    if (!o.cvc5.empty() && out.built && !out.text.empty()) {
      other = ask_cvc5(o.cvc5, for_cvc5(out.text), scratch);
      const std::string mine = typed::result_name(out.answer);
      if ((other == "sat" || other == "unsat") && typed::definite(out.answer) && other != mine)
        say(fd, "disagree " + std::to_string(i) + " " +
                    one_line("engine " + mine + ", cvc5 " + other + "\n" + out.text));
    }
    say(fd, "done " + std::to_string(i) + " " + std::to_string(out.theories) + " " +
                (out.built ? "1 " : "0 ") + typed::result_name(out.answer) + " " +
                one_line(other.substr(0, 60)));
    alarm(0);
  }
  std::remove(scratch.c_str());
}

struct tally {
  unsigned formulas = 0, built = 0, crashes = 0, findings = 0, disagreements = 0;
  std::map<std::string, unsigned> answers, other_answers;
  std::array<unsigned, typed::theory_count> theories{};
  std::vector<std::string> details;
};

void keep_finding(const options &o, tally &t, const std::string &kind, unsigned index,
                  const std::string &detail) {
  std::string text = detail;
  for (char &c : text)
    if (c == '\x1f') c = '\n';
  const std::string head =
      kind + " at formula " + std::to_string(index) + " of seed " + std::to_string(o.seed);
  t.details.push_back(head + "\n" + text);
  if (!o.findings.empty()) {
    std::ofstream out(o.findings + "/typed-" + std::to_string(o.seed) + "-" +
                      std::to_string(index) + "-" + kind + ".txt");
    out << head << "\n" << text << "\n";
  }
}

// Runs formulas [from, to) in one child; answers where to go on from.
unsigned run_child(const options &o, unsigned from, unsigned to, tally &t) {
  int fds[2];
  if (pipe(fds) != 0) {
    std::perror("pipe");
    std::exit(2);
  }
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    run_batch(o, from, to, fds[1]);
    close(fds[1]);
    std::_Exit(0);
  }
  close(fds[1]);
  FILE *in = fdopen(fds[0], "r");
  long started = -1, finished = static_cast<long>(from) - 1;
  char *line = nullptr;
  size_t cap = 0;
  while (getline(&line, &cap, in) > 0) {
    std::string l(line);
    if (!l.empty() && l.back() == '\n') l.pop_back();
    auto space = l.find(' ');
    std::string kind = l.substr(0, space), rest = l.substr(space + 1);
    auto space2 = rest.find(' ');
    unsigned index = static_cast<unsigned>(std::stoul(rest.substr(0, space2)));
    std::string detail = space2 == std::string::npos ? "" : rest.substr(space2 + 1);
    if (kind == "start") {
      started = index;
    } else if (kind == "finding") {
      ++t.findings;
      keep_finding(o, t, "finding", index, detail);
    } else if (kind == "disagree") {
      ++t.disagreements;
      keep_finding(o, t, "disagreement", index, detail);
    } else if (kind == "done") {
      finished = index;
      ++t.formulas;
      unsigned theories = 0, built = 0;
      char answer[16] = {0}, other[64] = {0};
      std::sscanf(detail.c_str(), "%u %u %15s %63s", &theories, &built, answer, other);
      t.built += built;
      ++t.answers[answer];
      ++t.other_answers[std::string(other).rfind("error", 0) == 0 ? "error" : other];
      for (unsigned b = 0; b < typed::theory_count; ++b)
        if (theories & (1u << b)) ++t.theories[b];
    }
  }
  std::free(line);
  fclose(in);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return to;
  // The formula that was running when the child ended is the finding; go on after it.
  const unsigned culprit =
      started > finished ? static_cast<unsigned>(started) : static_cast<unsigned>(finished + 1);
  ++t.crashes;
  ++t.formulas;
  std::string how = "signal " + std::to_string(WTERMSIG(status));
  if (WIFEXITED(status))
    how = "exit status " + std::to_string(WEXITSTATUS(status));
  else if (WTERMSIG(status) == SIGALRM)
    how = "still running after " + std::to_string(o.hang_seconds) + " s";
  keep_finding(o, t, "crash", culprit,
               how + " (run with --show " + std::to_string(culprit) + " to print it)");
  return culprit + 1;
}

// Prints formula i as text without running anything but its construction and printing.
int show(const options &o) {
  typed::seeded_choices c(formula_seed(o.seed, static_cast<unsigned>(o.show)));
  typed::scoped_env main{{"model_generation", "true"}};
  bool cores = c.one_in(3);  // the same first choice as exercise() makes
  (void)cores;
  typed::generator gen(main.env, c, o.depth);
  msat_term f = gen.formula();
  if (MSAT_ERROR_TERM(f)) return 1;
  std::printf("%s\n", typed::take(msat_to_smtlib2(main.env, f)).c_str());
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i], v = argv[i + 1];
    if (a == "--seed")
      o.seed = std::stoull(v);
    else if (a == "--count")
      o.count = static_cast<unsigned>(std::stoul(v));
    else if (a == "--first")
      o.first = static_cast<unsigned>(std::stoul(v));
    else if (a == "--batch")
      o.batch = static_cast<unsigned>(std::stoul(v));
    else if (a == "--depth")
      o.depth = static_cast<unsigned>(std::stoul(v));
    else if (a == "--cvc5")
      o.cvc5 = v;
    else if (a == "--findings")
      o.findings = v;
    else if (a == "--show")
      o.show = std::stol(v);
    else {
      std::fprintf(stderr, "typed_run: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  if (o.show >= 0) return show(o);
  if (o.batch == 0) o.batch = 1;
  tally t;
  const unsigned end = o.first + o.count;
  for (unsigned next = o.first; next < end;)
    next = run_child(o, next, std::min(end, next + o.batch), t);

  std::printf("FIGURE typed.seed = %llu\n", static_cast<unsigned long long>(o.seed));
  std::printf("FIGURE typed.formulas = %u\nFIGURE typed.built = %u\n", t.formulas, t.built);
  for (const auto &[answer, n] : t.answers)
    std::printf("FIGURE typed.engine.%s = %u\n", answer.c_str(), n);
  if (!o.cvc5.empty())
    for (const auto &[answer, n] : t.other_answers)
      std::printf("FIGURE typed.cvc5.%s = %u\n", answer.c_str(), n);
  for (unsigned b = 0; b < typed::theory_count; ++b)
    std::printf("FIGURE typed.theory.%s = %u\n", typed::theory_names[b], t.theories[b]);
  std::printf(
      "FIGURE typed.crashes = %u\nFIGURE typed.findings = %u\nFIGURE typed.disagreements = %u\n",
      t.crashes, t.findings, t.disagreements);
  for (const std::string &d : t.details) std::printf("---\n%s\n", d.c_str());
  return t.crashes + t.findings + t.disagreements == 0 ? 0 : 1;
}
