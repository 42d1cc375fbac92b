package org.tamo_vek.velo_zan.solvers.mathsat5;

/**
 * The MathSAT 5 C interface as static native methods, one per C function, bound by the JVM
 * to the exports of libquiltbind.so.
 *
 * <p>Every MathSAT object (configuration, environment, type, declaration, term, model, model
 * iterator, proof manager, proof) is passed as a {@code long} holding its native handle; 0 is
 * never a valid handle. Arrays passed in are copied before the call and may be reused; arrays
 * and texts handed back are fresh Java objects, the native memory behind them already
 * released. Sizes, widths and indices are Java ints read by MathSAT as unsigned sizes; counts
 * of elements of an array parameter must lie within its length.
 *
 * <h2 id="families">Families</h2>
 *
 * <p>The methods fall into families; each method names its family, and the family's rules
 * (ownership, failures, what to free) are under <a href="#rules">Rules of each family</a>.
 *
 * <table>
 *   <caption>Families, their key methods and the options they need</caption>
 *   <tr><th>Family</th><th>Key methods</th><th>Options needed</th></tr>
 *   <tr><td><a href="#family-environments">Configurations and environments</a></td><td>{@link #msat_create_config}, {@link #msat_set_option}, {@link #msat_create_env}, {@link #msat_create_shared_env}, {@link #msat_destroy_env}, {@link #msat_last_error_message}</td><td>sets them all</td></tr>
 *   <tr><td><a href="#family-types">Types</a></td><td>{@link #msat_get_bool_type}, {@link #msat_get_integer_type}, {@link #msat_get_rational_type}, {@link #msat_get_bv_type}, {@link #msat_get_fp_type}, {@link #msat_get_array_type}, {@link #msat_get_enum_type}</td><td>none</td></tr>
 *   <tr><td><a href="#family-declarations">Declarations</a></td><td>{@link #msat_declare_function}, {@link #msat_find_decl}, {@link #msat_decl_get_name}</td><td>none</td></tr>
 *   <tr><td><a href="#family-terms">Boolean, arithmetic and transcendental terms</a></td><td>{@link #msat_make_and}, {@link #msat_make_not}, {@link #msat_make_equal}, {@link #msat_make_plus}, {@link #msat_make_times}, {@link #msat_make_leq}, {@link #msat_make_number}, {@link #msat_make_int_number}, {@link #msat_make_term_ite}</td><td>none</td></tr>
 *   <tr><td><a href="#family-bit-vectors">Bit-vector terms</a></td><td>{@link #msat_make_bv_number}, {@link #msat_make_bv_plus}, {@link #msat_make_bv_ult}, {@link #msat_make_bv_extract}, {@link #msat_make_bv_concat}</td><td>none</td></tr>
 *   <tr><td><a href="#family-floating-point">Floating-point terms</a></td><td>{@link #msat_make_fp_roundingmode_nearest_even}, {@link #msat_make_fp_plus}, {@link #msat_make_fp_equal}, {@link #msat_make_fp_rat_number}</td><td>none</td></tr>
 *   <tr><td><a href="#family-composite-terms">Arrays, function applications, quantifiers and copies</a></td><td>{@link #msat_make_array_read}, {@link #msat_make_array_write}, {@link #msat_make_uf}, {@link #msat_make_term}, {@link #msat_make_forall}, {@link #msat_make_copy_from}</td><td>none</td></tr>
 *   <tr><td><a href="#family-structure">Term structure</a></td><td>{@link #msat_term_arity}, {@link #msat_term_get_arg}, {@link #msat_term_get_decl}, {@link #msat_term_get_type}, {@link #msat_term_repr}</td><td>none</td></tr>
 *   <tr><td><a href="#family-predicates">Term kind predicates</a></td><td>{@link #msat_term_is_true}, {@link #msat_term_is_number}, {@link #msat_term_is_constant}</td><td>none</td></tr>
 *   <tr><td><a href="#family-checks">Assertions and checks</a></td><td>{@link #msat_assert_formula}, {@link #msat_push_backtrack_point}, {@link #msat_pop_backtrack_point}, {@link #msat_solve}, {@link #msat_solve_with_assumptions}</td><td>none</td></tr>
 *   <tr><td><a href="#family-all-sat">All-SAT enumeration</a></td><td>{@link #msat_all_sat}</td><td>none</td></tr>
 *   <tr><td><a href="#family-termination">Termination callbacks</a></td><td>{@link #msat_set_termination_callback}, {@link #msat_free_termination_callback}</td><td>none</td></tr>
 *   <tr><td><a href="#family-models">Models and model iterators</a></td><td>{@link #msat_get_model_value}, {@link #msat_get_model}, {@link #msat_model_eval}, {@link #msat_create_model_iterator}, {@link #msat_model_create_iterator}, {@link #msat_model_iterator_next}, {@link #msat_destroy_model}</td><td>"model_generation"</td></tr>
 *   <tr><td><a href="#family-cores">Unsat cores, assumptions, lemmas and statistics</a></td><td>{@link #msat_get_unsat_core}, {@link #msat_get_unsat_assumptions}, {@link #msat_get_search_stats}</td><td>"unsat_core_generation" (for the core)</td></tr>
 *   <tr><td><a href="#family-interpolation">Interpolation</a></td><td>{@link #msat_create_itp_group}, {@link #msat_set_itp_group}, {@link #msat_get_interpolant}</td><td>"interpolation"</td></tr>
 *   <tr><td><a href="#family-proofs">Proofs</a></td><td>{@link #msat_get_proof_manager}, {@link #msat_get_proof}, {@link #msat_proof_get_child}, {@link #msat_destroy_proof_manager}</td><td>"proof_generation"</td></tr>
 *   <tr><td><a href="#family-transformations">Formula transformations</a></td><td>{@link #msat_simplify}, {@link #msat_apply_substitution}</td><td>none</td></tr>
 *   <tr><td><a href="#family-text">SMT-LIB and text</a></td><td>{@link #msat_from_string}, {@link #msat_from_smtlib2}, {@link #msat_to_smtlib2}, {@link #msat_to_smtlib2_term}</td><td>none</td></tr>
 *   <tr><td><a href="#family-named-lists">Named term lists</a></td><td>{@link #msat_named_list_from_smtlib2}, {@link #msat_named_list_to_smtlib2}</td><td>none</td></tr>
 * </table>
 *
 * <h2 id="options">Options</h2>
 *
 * <p>Options are set on a configuration with {@link #msat_set_option} before the environment
 * is made from it; the environment reads them once. An unknown option or a value the option
 * cannot take is refused there: {@code msat_set_option} answers a non-zero status and the
 * configuration keeps its earlier value.
 *
 * <table>
 *   <caption>The options the engine accepts</caption>
 *   <tr><th>Option</th><th>Values</th><th>What it enables</th></tr>
 *   <tr><td>{@code model_generation}</td><td>{@code true}, {@code false}, {@code 1},
 *       {@code 0}</td><td>models after a satisfiable check: {@link #msat_get_model},
 *       {@link #msat_get_model_value}, {@link #msat_create_model_iterator}</td></tr>
 *   <tr><td>{@code unsat_core_generation}</td><td>{@code true}, {@code false}, {@code 0}
 *       to {@code 3} (every mode from 1 up is simply on)</td><td>{@link #msat_get_unsat_core}
 *       after an unsatisfiable check</td></tr>
 *   <tr><td>{@code interpolation}</td><td>{@code true}, {@code false}, {@code 1},
 *       {@code 0}</td><td>interpolation groups and {@link #msat_get_interpolant}</td></tr>
 *   <tr><td>{@code proof_generation}</td><td>{@code true}, {@code false}, {@code 1},
 *       {@code 0}</td><td>{@link #msat_get_proof_manager} after an unsatisfiable check; a
 *       shared environment with proofs needs a sibling with proofs</td></tr>
 *   <tr><td>{@code random_seed}</td><td>a decimal number from 0 to 4294967295</td>
 *       <td>the seed of the search, for reproducible runs</td></tr>
 * </table>
 *
 * <h2 id="threads">Threads</h2>
 *
 * <p>One thread at a time per environment: an environment, and everything made in it, is
 * used by one thread at a time (hand it over with the usual happens-before, for instance a
 * lock or a queue). Separate environments may be used on separate threads in parallel. A
 * termination callback may be registered on one thread and asked on another: it is called
 * on whatever thread runs the check, so it must be safe to call from there (a volatile flag
 * or an atomic is enough). The all-SAT callback runs on the thread that called
 * {@link #msat_all_sat}.
 *
 * <h2 id="lifecycle">Lifecycle: who makes, who frees, in which order</h2>
 *
 * <pre>
 *   msat_create_config ---- msat_set_option ... ---- msat_destroy_config (any time after
 *        |                                             the environments exist)
 *        v
 *   msat_create_env -------------------------------------------------- msat_destroy_env (last)
 *        |   types, declarations, terms, interpolation groups: the environment's, never freed
 *        |   one by one; they end with it
 *        |
 *        +-- msat_get_model ------------------------------------ msat_destroy_model
 *        |        +-- msat_model_create_iterator ---- msat_destroy_model_iterator (before
 *        |                                            its model)
 *        +-- msat_create_model_iterator ------------- msat_destroy_model_iterator
 *        +-- msat_get_proof_manager ----------------- msat_destroy_proof_manager (ends its
 *        |                                            proof nodes)
 *        +-- msat_set_termination_callback ---------- msat_free_termination_callback (after
 *        |                                            msat_destroy_env, or after registering
 *        |                                            another callback)
 *        +-- msat_create_shared_env(cfg, env) ------- msat_destroy_env (before its sibling)
 * </pre>
 *
 * <p>Destroy in the reverse order of making: iterators, then models and proof managers, then
 * shared environments, then their sibling; free a termination callback's record only once no
 * check can ask it any more. Handles are plain numbers the garbage collector knows nothing
 * of: whatever is made must be released by hand, exactly once, and a handle must not be used
 * after the object behind it is gone (the library cannot tell; the result is undefined,
 * typically a crash of the JVM).
 *
 * <h2 id="values">Values as text</h2>
 *
 * <p>{@link #msat_term_repr} and {@link #msat_to_smtlib2_term} print values (of
 * {@link #msat_get_model_value}, {@link #msat_model_eval}, a model iterator) in SMT-LIB form:
 *
 * <table>
 *   <caption>How values print</caption>
 *   <tr><th>Value</th><th>Text</th></tr>
 *   <tr><td>the integer 7, the integer -5</td><td>{@code 7}, {@code (- 5)}</td></tr>
 *   <tr><td>the real 7/3</td><td>{@code (/ 7.0 3.0)}</td></tr>
 *   <tr><td>the bit-vector 100 of width 12, the bit-vector 5 of width 5</td>
 *       <td>{@code #x064} (hexadecimal when the width is a multiple of 4), {@code #b00101}</td></tr>
 *   <tr><td>true, false</td><td>{@code true}, {@code false}</td></tr>
 * </table>
 *
 * <p>Numerals are shared terms: a value can be compared with a numeral made by
 * {@link #msat_make_number} or {@link #msat_make_bv_number} by handle, without parsing text;
 * {@link #msat_term_is_number} tells whether a term is a numeral at all.
 *
 * <h2 id="failures">Failures</h2>
 *
 * <p>Passing 0, a null string, a null array or a null list raises
 * {@link IllegalArgumentException} "Null passed to MathSAT" before MathSAT is called. When a
 * call with an environment fails (MathSAT answers a null handle, a null text or an error
 * status), the method raises {@link IllegalArgumentException} carrying that environment's
 * last error message, so a handle that comes back is never 0. The calls that have no
 * environment to ask raise {@link IllegalArgumentException} "MathSAT returned null" instead:
 * {@link #msat_create_config}, {@link #msat_create_env}, {@link #msat_create_shared_env},
 * {@link #msat_term_get_decl}, {@link #msat_term_get_arg}, {@link #msat_term_get_type},
 * {@link #msat_decl_get_arg_type}, {@link #msat_decl_get_return_type},
 * {@link #msat_model_eval}, {@link #msat_model_create_iterator}, {@link #msat_get_proof},
 * {@link #msat_proof_get_child} and {@link #msat_proof_get_term}. A null callback raises
 * {@link NullPointerException}, and so does freeing a 0 termination callback record. The
 * checks answer {@link #MSAT_SAT}, {@link #MSAT_UNSAT} or {@link #MSAT_UNKNOWN}; an exception
 * thrown by a callback reaches the caller of the check.
 *
 * <p>{@link #msat_all_sat} answers the number of models, or -1 when it failed or a
 * termination callback stopped it (the last error message then says it was interrupted); an
 * exception thrown by the model callback reaches the caller instead. The models found before
 * the interruption were all passed to the callback: count the calls of
 * {@link AllSatModelCallback#callback} to know how many arrived.
 *
 * <h2 id="loading">Loading</h2>
 *
 * <p>Loading the class loads the native library; failing that, the class does not
 * initialise and the first use raises {@link UnsatisfiedLinkError} naming every place tried
 * and why each failed. The places, in order (the first that loads wins):
 *
 * <ol>
 *   <li>the system property {@code quiltbind.library.path}: a directory holding
 *       libquiltbind.so (and libmathsat.so), or the path of libquiltbind.so;
 *   <li>the directory of the jar, then {@code ../lib} from it, then
 *       {@code ../../lib/<multiarch>/jni} from it (an installation with the jar in
 *       {@code share/java});
 *   <li>{@code java.library.path} ({@code System.loadLibrary("quiltbind")}), which on Debian
 *       includes {@code /usr/lib/<multiarch>/jni};
 *   <li>the stripped copies inside the jar, unpacked into a private directory under the
 *       system property {@code quiltbind.tmpdir} (else {@code java.io.tmpdir}) and deleted as
 *       soon as they are loaded. Point {@code quiltbind.tmpdir} at another directory when the
 *       default one is read-only or mounted {@code noexec}.
 * </ol>
 *
 * <p>A library found on disk must be of the jar's version, else loading stops with an error
 * naming both versions. {@code -Dquiltbind.trace=true} prints each step on stderr. On JDK 22
 * and later, start the JVM with {@code --enable-native-access=ALL-UNNAMED} (class path) or
 * {@code --enable-native-access=org.tamo_vek.velo_zan.quiltbind} (module path) to avoid the
 * JVM's warning; with {@code --illegal-native-access=deny} the flag is required, and the
 * loader's error names it. The packed libraries need libz3.so.4 (Debian package
 * {@code libz3-4}) and libgmp.so.10 ({@code libgmp10}) on the system; when one is missing the
 * error says so first.
 *
 * <h2 id="rules">Rules of each family</h2>
 *
 * <h3 id="family-environments">Configurations and environments</h3>
 *
 * <p>A configuration from msat_create_config is the caller's until msat_destroy_config; an
 * environment made from it does not keep it alive, so the configuration may be destroyed as
 * soon as the environment exists. An environment is the caller's until msat_destroy_env, which
 * also ends every type, declaration, term, model, iterator and proof manager made in it; using
 * any of those handles afterwards is undefined. A shared environment reads the terms of its
 * sibling: destroy it before the sibling. Texts come back as Java strings; the native copies
 * are released here (msat_get_version) or stay MathSAT's (msat_get_version_id). Exceptions:
 * IllegalArgumentException "Null passed to MathSAT" for a 0 handle or a null string;
 * IllegalArgumentException "MathSAT returned null" when no configuration or environment could
 * be made. msat_set_option answers MathSAT's status as it is (non-zero for an unknown option or
 * a bad value) instead of throwing.
 *
 * <h3 id="family-types">Types</h3>
 *
 * <p>Types belong to their environment and are never freed one by one. A constructor that fails
 * raises IllegalArgumentException with the environment's last error message. The width, index,
 * element and constants queries raise IllegalArgumentException with their own message for a
 * type of another kind; the array of enumeration constants is a fresh Java array, its native
 * copy released here. Counts must lie within their array (else IllegalArgumentException "Count
 * out of range for array passed to MathSAT"); a 0 handle or null array: "Null passed to
 * MathSAT".
 *
 * <h3 id="family-declarations">Declarations</h3>
 *
 * <p>Declarations belong to their environment; nothing to free. msat_find_decl raises
 * IllegalArgumentException for a name nobody declared, with the last error message. Names and
 * readable texts come back as Java strings, their native copies released here.
 *
 * <h3 id="family-terms">Boolean, arithmetic and transcendental terms</h3>
 *
 * <p>Terms belong to their environment and live as long as it does; equal terms are the same
 * handle. A constructor MathSAT rejects (ill-typed arguments, a bad numeral) raises
 * IllegalArgumentException with the environment's last error message; a 0 handle raises
 * IllegalArgumentException "Null passed to MathSAT" and a modulus that is not a base-10 integer
 * IllegalArgumentException "Modulus is not a base-10 integer", both before MathSAT is called.
 *
 * <h3 id="family-bit-vectors">Bit-vector terms</h3>
 *
 * <p>Ownership and failures as for the other term constructors. Widths, amounts and bit positions
 * are Java ints taken as unsigned sizes: a negative one reaches MathSAT as a huge size, which
 * it rejects with an IllegalArgumentException.
 *
 * <h3 id="family-floating-point">Floating-point terms</h3>
 *
 * <p>Ownership and failures as for the other term constructors. Formats are given as (exponent
 * width, mantissa width without the hidden bit); rounding modes are terms made by the
 * msat_make_fp_roundingmode_ constructors.
 *
 * <h3 id="family-composite-terms">Arrays, function applications, quantifiers and copies</h3>
 *
 * <p>Ownership and failures as for the other term constructors. The argument array of msat_make_uf
 * and msat_make_term is copied before MathSAT is called, so the caller keeps it; it must hold
 * at least the declaration's arity (else IllegalArgumentException "Too few arguments for the
 * declaration passed to MathSAT"), and extra elements are ignored.
 *
 * <h3 id="family-structure">Term structure</h3>
 *
 * <p>Nothing here allocates anything the caller must free: the readable text comes back as a Java
 * string and its native copy is released here. An argument index out of range raises
 * IllegalArgumentException "MathSAT returned null".
 *
 * <h3 id="family-predicates">Term kind predicates</h3>
 *
 * <p>Each answers 1 when the term has the kind and 0 otherwise, as MathSAT answers it; nothing to
 * free. A 0 handle raises IllegalArgumentException "Null passed to MathSAT".
 *
 * <h3 id="family-checks">Assertions and checks</h3>
 *
 * <p>The status calls raise IllegalArgumentException with the last error message when MathSAT
 * reports a failure (popping with nothing pushed, asserting a non-Boolean term). The checks
 * answer MSAT_SAT, MSAT_UNSAT or MSAT_UNKNOWN; a termination callback that threw leaves its
 * exception pending, so it reaches the caller of the check. Term arrays come back as fresh Java
 * arrays, their native copies released here.
 *
 * <h3 id="family-all-sat">All-SAT enumeration</h3>
 *
 * <p>The callback receives one fresh long[] per model, the atoms with their polarity (an atom or
 * its negation); it may keep the array. An exception thrown by the callback stops the
 * enumeration and reaches the caller of msat_all_sat. A null callback raises
 * NullPointerException "AllSatModelCallback may not be null" before MathSAT is called.
 *
 * <h3 id="family-termination">Termination callbacks</h3>
 *
 * <p>msat_set_termination_callback answers a native record that holds a global reference to the
 * callback; the caller owns it and must free it with msat_free_termination_callback once the
 * environment can no longer call it (after registering another callback or destroying the
 * environment), and exactly once. The callback may be asked from whatever thread runs a check;
 * answering true stops the check with MSAT_UNKNOWN, and an exception it throws reaches the
 * caller of the check. Freeing a 0 record raises NullPointerException "TerminationCallback may
 * not be null".
 *
 * <h3 id="family-models">Models and model iterators</h3>
 *
 * <p>A model from msat_get_model is the caller's until msat_destroy_model; an iterator from either
 * constructor is the caller's until msat_destroy_model_iterator, and must be destroyed before
 * the model or environment it walks. Terms and values handed out belong to the environment.
 * Asking for a model when the last check was not satisfiable raises IllegalArgumentException
 * with the last error message.
 *
 * <p>A value is a term without symbols: whatever the model leaves open (a constant or function
 * the check never needed) is given a value, which it keeps from then on. Variables of
 * msat_make_variable are the one exception: the model fixes none, so the value of a term over
 * variables is a term over the same variables. A function applied to variables thus answers its
 * whole interpretation, its value at every point, also where that value depends on the
 * arguments (as a quantifier's instances may leave it), which the points of a model iterator
 * and one default value cannot describe.
 *
 * <h3 id="family-cores">Unsat cores, assumptions, lemmas and statistics</h3>
 *
 * <p>Each array comes back as a fresh Java array and the native one is released here; when MathSAT
 * has none to give (no unsatisfiable check, cores not enabled in the configuration) an
 * IllegalArgumentException carries the last error message.
 *
 * <h3 id="family-interpolation">Interpolation</h3>
 *
 * <p>Groups are plain ints; nothing to free. The environment must have been made with
 * interpolation enabled ("interpolation" set to "true"), else MathSAT fails and
 * IllegalArgumentException carries the last error message.
 *
 * <h3 id="family-proofs">Proofs</h3>
 *
 * <p>A proof manager (of an environment made with "proof_generation" set to "true", after an
 * unsatisfiable check) is the caller's until msat_destroy_proof_manager, which also ends every
 * proof node walked from it; terms of the leaves belong to the environment. Rule names stay
 * MathSAT's and come back as Java strings.
 *
 * <h3 id="family-transformations">Formula transformations</h3>
 *
 * <p>The results are terms of the environment; the argument arrays are copied first, so the caller
 * keeps them. Counts must lie within their arrays.
 *
 * <h3 id="family-text">SMT-LIB and text</h3>
 *
 * <p>A parse error raises IllegalArgumentException with the environment's last error message. The
 * written texts come back as Java strings; the native texts are released here.
 *
 * <h3 id="family-named-lists">Named term lists</h3>
 *
 * <p>A NamedTermsWrapper pairs terms[i] with names[i]; both arrays must be of the same length.
 * Everything MathSAT allocates for a list is released here before the call returns.
 */
public final class Mathsat5NativeApi {

  static {
    NativeLibraryLoader.load();
  }

  private Mathsat5NativeApi() {}

  /** Answer of the checks: the solver could not decide, or was stopped. */
  public static final int MSAT_UNKNOWN = -1;
  /** Answer of the checks: the assertions are unsatisfiable. */
  public static final int MSAT_UNSAT = 0;
  /** Answer of the checks: the assertions are satisfiable. */
  public static final int MSAT_SAT = 1;

  // The kinds of symbols msat_decl_get_tag answers, with the numbers of MathSAT's interface.
  /** Tag of a declaration: an invalid declaration. */
  public static final int MSAT_TAG_ERROR = -1;
  /** Tag of a declaration: any other symbol, such as an uninterpreted function. */
  public static final int MSAT_TAG_UNKNOWN = 0;
  /** Tag of a declaration: the constant true. */
  public static final int MSAT_TAG_TRUE = 1;
  /** Tag of a declaration: the constant false. */
  public static final int MSAT_TAG_FALSE = 2;
  /** Tag of a declaration: conjunction. */
  public static final int MSAT_TAG_AND = 3;
  /** Tag of a declaration: disjunction. */
  public static final int MSAT_TAG_OR = 4;
  /** Tag of a declaration: negation. */
  public static final int MSAT_TAG_NOT = 5;
  /** Tag of a declaration: equivalence of formulas. */
  public static final int MSAT_TAG_IFF = 6;
  /** Tag of a declaration: arithmetic sum. */
  public static final int MSAT_TAG_PLUS = 7;
  /** Tag of a declaration: arithmetic product. */
  public static final int MSAT_TAG_TIMES = 8;
  /** Tag of a declaration: real division. */
  public static final int MSAT_TAG_DIVIDE = 9;
  /** Tag of a declaration: floor (to_int). */
  public static final int MSAT_TAG_FLOOR = 10;
  /** Tag of a declaration: arithmetic at-most. */
  public static final int MSAT_TAG_LEQ = 11;
  /** Tag of a declaration: equality of terms. */
  public static final int MSAT_TAG_EQ = 12;
  /** Tag of a declaration: if-then-else term. */
  public static final int MSAT_TAG_ITE = 13;
  /** Tag of a declaration: congruence modulo an integer. */
  public static final int MSAT_TAG_INT_MOD_CONGR = 14;
  /** Tag of a declaration: the constant pi. */
  public static final int MSAT_TAG_PI = 15;
  /** Tag of a declaration: exponential. */
  public static final int MSAT_TAG_EXP = 16;
  /** Tag of a declaration: sine. */
  public static final int MSAT_TAG_SIN = 17;
  /** Tag of a declaration: natural logarithm. */
  public static final int MSAT_TAG_LOG = 18;
  /** Tag of a declaration: power. */
  public static final int MSAT_TAG_POW = 19;
  /** Tag of a declaration: arc sine. */
  public static final int MSAT_TAG_ASIN = 20;
  /** Tag of a declaration: universal quantifier. */
  public static final int MSAT_TAG_FORALL = 21;
  /** Tag of a declaration: existential quantifier. */
  public static final int MSAT_TAG_EXISTS = 22;
  /** Tag of a declaration: array read (select). */
  public static final int MSAT_TAG_ARRAY_READ = 23;
  /** Tag of a declaration: array write (store). */
  public static final int MSAT_TAG_ARRAY_WRITE = 24;
  /** Tag of a declaration: constant array. */
  public static final int MSAT_TAG_ARRAY_CONST = 25;
  /** Tag of a declaration: integer to bit-vector conversion. */
  public static final int MSAT_TAG_INT_TO_BV = 26;
  /** Tag of a declaration: unsigned bit-vector to integer conversion. */
  public static final int MSAT_TAG_INT_FROM_UBV = 27;
  /** Tag of a declaration: signed bit-vector to integer conversion. */
  public static final int MSAT_TAG_INT_FROM_SBV = 28;
  /** Tag of a declaration: bit-vector concatenation. */
  public static final int MSAT_TAG_BV_CONCAT = 29;
  /** Tag of a declaration: bit-vector extraction. */
  public static final int MSAT_TAG_BV_EXTRACT = 30;
  /** Tag of a declaration: bitwise complement. */
  public static final int MSAT_TAG_BV_NOT = 31;
  /** Tag of a declaration: bitwise and. */
  public static final int MSAT_TAG_BV_AND = 32;
  /** Tag of a declaration: bitwise or. */
  public static final int MSAT_TAG_BV_OR = 33;
  /** Tag of a declaration: bitwise exclusive or. */
  public static final int MSAT_TAG_BV_XOR = 34;
  /** Tag of a declaration: unsigned less-than. */
  public static final int MSAT_TAG_BV_ULT = 35;
  /** Tag of a declaration: signed less-than. */
  public static final int MSAT_TAG_BV_SLT = 36;
  /** Tag of a declaration: unsigned at-most. */
  public static final int MSAT_TAG_BV_ULE = 37;
  /** Tag of a declaration: signed at-most. */
  public static final int MSAT_TAG_BV_SLE = 38;
  /** Tag of a declaration: one-bit equality (bvcomp). */
  public static final int MSAT_TAG_BV_COMP = 39;
  /** Tag of a declaration: two's complement negation. */
  public static final int MSAT_TAG_BV_NEG = 40;
  /** Tag of a declaration: bit-vector addition. */
  public static final int MSAT_TAG_BV_ADD = 41;
  /** Tag of a declaration: bit-vector subtraction. */
  public static final int MSAT_TAG_BV_SUB = 42;
  /** Tag of a declaration: bit-vector multiplication. */
  public static final int MSAT_TAG_BV_MUL = 43;
  /** Tag of a declaration: unsigned division. */
  public static final int MSAT_TAG_BV_UDIV = 44;
  /** Tag of a declaration: signed division. */
  public static final int MSAT_TAG_BV_SDIV = 45;
  /** Tag of a declaration: unsigned remainder. */
  public static final int MSAT_TAG_BV_UREM = 46;
  /** Tag of a declaration: signed remainder. */
  public static final int MSAT_TAG_BV_SREM = 47;
  /** Tag of a declaration: left shift. */
  public static final int MSAT_TAG_BV_LSHL = 48;
  /** Tag of a declaration: logical right shift. */
  public static final int MSAT_TAG_BV_LSHR = 49;
  /** Tag of a declaration: arithmetic right shift. */
  public static final int MSAT_TAG_BV_ASHR = 50;
  /** Tag of a declaration: left rotation. */
  public static final int MSAT_TAG_BV_ROL = 51;
  /** Tag of a declaration: right rotation. */
  public static final int MSAT_TAG_BV_ROR = 52;
  /** Tag of a declaration: zero extension. */
  public static final int MSAT_TAG_BV_ZEXT = 53;
  /** Tag of a declaration: sign extension. */
  public static final int MSAT_TAG_BV_SEXT = 54;
  /** Tag of a declaration: floating-point equality (fp.eq). */
  public static final int MSAT_TAG_FP_EQ = 55;
  /** Tag of a declaration: floating-point less-than. */
  public static final int MSAT_TAG_FP_LT = 56;
  /** Tag of a declaration: floating-point at-most. */
  public static final int MSAT_TAG_FP_LE = 57;
  /** Tag of a declaration: floating-point negation. */
  public static final int MSAT_TAG_FP_NEG = 58;
  /** Tag of a declaration: floating-point absolute value. */
  public static final int MSAT_TAG_FP_ABS = 59;
  /** Tag of a declaration: floating-point minimum. */
  public static final int MSAT_TAG_FP_MIN = 60;
  /** Tag of a declaration: floating-point maximum. */
  public static final int MSAT_TAG_FP_MAX = 61;
  /** Tag of a declaration: rounded floating-point addition. */
  public static final int MSAT_TAG_FP_ADD = 62;
  /** Tag of a declaration: rounded floating-point subtraction. */
  public static final int MSAT_TAG_FP_SUB = 63;
  /** Tag of a declaration: rounded floating-point multiplication. */
  public static final int MSAT_TAG_FP_MUL = 64;
  /** Tag of a declaration: rounded floating-point division. */
  public static final int MSAT_TAG_FP_DIV = 65;
  /** Tag of a declaration: rounded square root. */
  public static final int MSAT_TAG_FP_SQRT = 66;
  /** Tag of a declaration: rounding to an integral value. */
  public static final int MSAT_TAG_FP_ROUND_TO_INT = 67;
  /** Tag of a declaration: conversion to another floating-point format. */
  public static final int MSAT_TAG_FP_CAST = 68;
  /** Tag of a declaration: conversion from a signed bit-vector. */
  public static final int MSAT_TAG_FP_FROM_SBV = 69;
  /** Tag of a declaration: conversion from an unsigned bit-vector. */
  public static final int MSAT_TAG_FP_FROM_UBV = 70;
  /** Tag of a declaration: conversion to a bit-vector. */
  public static final int MSAT_TAG_FP_TO_BV = 71;
  /** Tag of a declaration: IEEE bit pattern of a floating-point term. */
  public static final int MSAT_TAG_FP_AS_IEEEBV = 72;
  /** Tag of a declaration: floating-point term read from its IEEE bit pattern. */
  public static final int MSAT_TAG_FP_FROM_IEEEBV = 73;
  /** Tag of a declaration: NaN test. */
  public static final int MSAT_TAG_FP_ISNAN = 74;
  /** Tag of a declaration: infinity test. */
  public static final int MSAT_TAG_FP_ISINF = 75;
  /** Tag of a declaration: zero test. */
  public static final int MSAT_TAG_FP_ISZERO = 76;
  /** Tag of a declaration: subnormal test. */
  public static final int MSAT_TAG_FP_ISSUBNORMAL = 77;
  /** Tag of a declaration: normal test. */
  public static final int MSAT_TAG_FP_ISNORMAL = 78;
  /** Tag of a declaration: negativity test. */
  public static final int MSAT_TAG_FP_ISNEG = 79;
  /** Tag of a declaration: positivity test. */
  public static final int MSAT_TAG_FP_ISPOS = 80;
  /** Tag of a declaration: rounding mode RNE. */
  public static final int MSAT_TAG_FP_RM_NEAREST_EVEN = 81;
  /** Tag of a declaration: rounding mode RTZ. */
  public static final int MSAT_TAG_FP_RM_ZERO = 82;
  /** Tag of a declaration: rounding mode RTP. */
  public static final int MSAT_TAG_FP_RM_PLUS_INF = 83;
  /** Tag of a declaration: rounding mode RTN. */
  public static final int MSAT_TAG_FP_RM_MINUS_INF = 84;
  /** Tag of a declaration: floating-point +infinity. */
  public static final int MSAT_TAG_FP_PLUS_INF = 85;
  /** Tag of a declaration: floating-point -infinity. */
  public static final int MSAT_TAG_FP_MINUS_INF = 86;
  /** Tag of a declaration: floating-point NaN. */
  public static final int MSAT_TAG_FP_NAN = 87;
  /** Tag of a declaration: constant of an enumeration type. */
  public static final int MSAT_TAG_ENUM_CONSTANT = 88;

  /** Receives each model of {@link #msat_all_sat}. */
  public interface AllSatModelCallback {
    /**
     * Called once per model with the important atoms, each as itself or its negation as the
     * model has it. Throwing stops the enumeration and the exception reaches the caller.
     *
     * @param model the atoms of the model with their polarity, a fresh array the callback may
     *     keep
     */
    void callback(long[] model);
  }

  /** Asked now and then during a check whether to give up. */
  public interface TerminationCallback {
    /**
     * Answers true to stop the running check (it then answers MSAT_UNKNOWN).
     *
     * @return true to stop the check, false to let it go on
     */
    boolean shouldTerminate();
  }

  /**
   * Formulas with their names, as an SMT-LIB 2 script names them with {@code (! f :named n)}.
   * The native code reads both fields directly, so they stay plain public fields.
   */
  public static final class NamedTermsWrapper {
    /** The formulas, in the order of the script. */
    public final long[] terms;
    /** The name of each formula, {@code names[i]} naming {@code terms[i]}. */
    public final String[] names;

    /**
     * Pairs terms[i] with names[i]; both arrays should be of the same length.
     *
     * @param terms the formulas (kept, not copied)
     * @param names their names (kept, not copied)
     */
    public NamedTermsWrapper(long[] terms, String[] names) {
      this.terms = terms;
      this.names = names;
    }
  }

  // --------------------------------------------------------------------------------------------
  // Configurations and environments: the rules are in the class documentation.

  /**
   * Creates a configuration; destroy it with msat_destroy_config.
   *
   * <p>Family: <a href="#family-environments">Configurations and environments</a>.
   *
   * @return a new configuration, the caller's to destroy
   * @throws IllegalArgumentException "MathSAT returned null" when MathSAT could not make a
   *     configuration (a fixed text: no environment's last error message)
   */
  public static native long msat_create_config();

  /**
   * Destroys a configuration (environments made from it stay valid).
   *
   * <p>Family: <a href="#family-environments">Configurations and environments</a>.
   *
   * @param cfg the configuration
   */
  public static native void msat_destroy_config(long cfg);

  /**
   * Creates an environment from a configuration; destroy it with msat_destroy_env.
   *
   * <p>Family: <a href="#family-environments">Configurations and environments</a>.
   *
   * @param cfg the configuration
   * @return a new environment, the caller's to destroy
   * @throws IllegalArgumentException "MathSAT returned null" when MathSAT could not make the
   *     environment (this call has no environment whose last error could tell why) (a fixed
   *     text: no environment's last error message)
   */
  public static native long msat_create_env(long cfg);

  /**
   * Creates an environment that shares the terms of a sibling; destroy it with msat_destroy_env.
   *
   * <p>Family: <a href="#family-environments">Configurations and environments</a>.
   *
   * @param cfg the configuration
   * @param sibling the environment whose terms the new one shares
   * @return a new environment, the caller's to destroy before the sibling
   * @throws IllegalArgumentException "MathSAT returned null" when MathSAT could not make the
   *     environment (a fixed text: no environment's last error message)
   */
  public static native long msat_create_shared_env(long cfg, long sibling);

  /**
   * Destroys an environment; its types, terms, models and iterators become invalid.
   *
   * <p>Family: <a href="#family-environments">Configurations and environments</a>.
   *
   * @param e the environment
   */
  public static native void msat_destroy_env(long e);

  /**
   * Sets an option of a configuration; answers 0 on success, non-zero for an unknown option or
   *     value.
   *
   * <p>Family: <a href="#family-environments">Configurations and environments</a>.
   *
   * @param cfg the configuration
   * @param option the name of the option, such as "model_generation"
   * @param value its value, such as "true"
   * @return 0 on success, non-zero for an unknown option or a bad value
   */
  public static native int msat_set_option(long cfg, String option, String value);

  /**
   * Answers the last error text of an environment.
   *
   * <p>Family: <a href="#family-environments">Configurations and environments</a>.
   *
   * @param e the environment
   * @return the last error text of an environment
   */
  public static native String msat_last_error_message(long e);

  /**
   * Answers MathSAT's version text.
   *
   * <p>Family: <a href="#family-environments">Configurations and environments</a>.
   *
   * @return MathSAT's version text
   */
  public static native String msat_get_version();

  /**
   * Answers MathSAT's short version identifier.
   *
   * <p>Family: <a href="#family-environments">Configurations and environments</a>.
   *
   * @return MathSAT's short version identifier
   */
  public static native String msat_get_version_id();

  // --------------------------------------------------------------------------------------------
  // Types: the rules are in the class documentation.

  /**
   * Answers the Boolean type.
   *
   * <p>Family: <a href="#family-types">Types</a>.
   *
   * @param e the environment
   * @return the Boolean type
   */
  public static native long msat_get_bool_type(long e);

  /**
   * Answers the rational (real) type.
   *
   * <p>Family: <a href="#family-types">Types</a>.
   *
   * @param e the environment
   * @return the rational (real) type
   */
  public static native long msat_get_rational_type(long e);

  /**
   * Answers the integer type.
   *
   * <p>Family: <a href="#family-types">Types</a>.
   *
   * @param e the environment
   * @return the integer type
   */
  public static native long msat_get_integer_type(long e);

  /**
   * Answers the floating-point rounding-mode type.
   *
   * <p>Family: <a href="#family-types">Types</a>.
   *
   * @param e the environment
   * @return the floating-point rounding-mode type
   */
  public static native long msat_get_fp_roundingmode_type(long e);

  /**
   * Answers the bit-vector type of a width.
   *
   * <p>Family: <a href="#family-types">Types</a>.
   *
   * @param e the environment
   * @param width the width in bits (at least 1)
   * @return the bit-vector type of a width
   */
  public static native long msat_get_bv_type(long e, int width);

  /**
   * Answers the floating-point type of an exponent and a mantissa width.
   *
   * <p>Family: <a href="#family-types">Types</a>.
   *
   * @param e the environment
   * @param expWidth the exponent width of the format
   * @param mantWidth the mantissa width of the format, without the hidden bit
   * @return the floating-point type of an exponent and a mantissa width
   */
  public static native long msat_get_fp_type(long e, int expWidth, int mantWidth);

  /**
   * Answers an uninterpreted sort of a name.
   *
   * <p>Family: <a href="#family-types">Types</a>.
   *
   * @param e the environment
   * @param name the name of the sort
   * @return an uninterpreted sort of a name
   */
  public static native long msat_get_simple_type(long e, String name);

  /**
   * Answers the array type of an index and an element type.
   *
   * <p>Family: <a href="#family-types">Types</a>.
   *
   * @param e the environment
   * @param indexType the type of the indices
   * @param elementType the type of the elements
   * @return the array type of an index and an element type
   */
  public static native long msat_get_array_type(long e, long indexType, long elementType);

  /**
   * Answers the function type of the first numParams parameter types and a return type.
   *
   * <p>Family: <a href="#family-types">Types</a>.
   *
   * @param e the environment
   * @param paramTypes the parameter types
   * @param numParams how many of paramTypes to use
   * @param returnType the type of the result
   * @return the function type of the first numParams parameter types and a return type
   */
  public static native long msat_get_function_type(
      long e, long[] paramTypes, int numParams, long returnType);

  /**
   * Answers an enumeration type with the first numElements names as its constants.
   *
   * <p>Family: <a href="#family-types">Types</a>.
   *
   * @param e the environment
   * @param name the name of the type
   * @param numElements how many of elementNames to use
   * @param elementNames the names of the constants
   * @return an enumeration type with the first numElements names as its constants
   */
  public static native long msat_get_enum_type(
      long e, String name, int numElements, String[] elementNames);

  /**
   * 1 when the type is Boolean, else 0.
   *
   * <p>Family: <a href="#family-types">Types</a>.
   *
   * @param e the environment
   * @param t the type
   * @return 1 when the type is Boolean, else 0
   */
  public static native int msat_is_bool_type(long e, long t);

  /**
   * 1 when the type is the rational type, else 0.
   *
   * <p>Family: <a href="#family-types">Types</a>.
   *
   * @param e the environment
   * @param t the type
   * @return 1 when the type is the rational type, else 0
   */
  public static native int msat_is_rational_type(long e, long t);

  /**
   * 1 when the type is the integer type, else 0.
   *
   * <p>Family: <a href="#family-types">Types</a>.
   *
   * @param e the environment
   * @param t the type
   * @return 1 when the type is the integer type, else 0
   */
  public static native int msat_is_integer_type(long e, long t);

  /**
   * 1 when the type is the rounding-mode type, else 0.
   *
   * <p>Family: <a href="#family-types">Types</a>.
   *
   * @param e the environment
   * @param t the type
   * @return 1 when the type is the rounding-mode type, else 0
   */
  public static native int msat_is_fp_roundingmode_type(long e, long t);

  /**
   * 1 when the type is a bit-vector type, else 0.
   *
   * <p>Family: <a href="#family-types">Types</a>.
   *
   * @param e the environment
   * @param t the type
   * @return 1 when the type is a bit-vector type, else 0
   */
  public static native int msat_is_bv_type(long e, long t);

  /**
   * 1 when the type is an array type, else 0.
   *
   * <p>Family: <a href="#family-types">Types</a>.
   *
   * @param e the environment
   * @param t the type
   * @return 1 when the type is an array type, else 0
   */
  public static native int msat_is_array_type(long e, long t);

  /**
   * 1 when the type is a floating-point type, else 0.
   *
   * <p>Family: <a href="#family-types">Types</a>.
   *
   * @param e the environment
   * @param t the type
   * @return 1 when the type is a floating-point type, else 0
   */
  public static native int msat_is_fp_type(long e, long t);

  /**
   * 1 when the type is an enumeration type, else 0.
   *
   * <p>Family: <a href="#family-types">Types</a>.
   *
   * @param e the environment
   * @param t the type
   * @return 1 when the type is an enumeration type, else 0
   */
  public static native int msat_is_enum_type(long e, long t);

  /**
   * Answers the width of a bit-vector type (not one: IllegalArgumentException).
   *
   * <p>Family: <a href="#family-types">Types</a>.
   *
   * @param e the environment
   * @param t the type
   * @return the width of a bit-vector type
   */
  public static native int msat_get_bv_type_size(long e, long t);

  /**
   * Answers the index type of an array type (not one: IllegalArgumentException).
   *
   * <p>Family: <a href="#family-types">Types</a>.
   *
   * @param e the environment
   * @param t the type
   * @return the index type of an array type
   */
  public static native long msat_get_array_index_type(long e, long t);

  /**
   * Answers the element type of an array type (not one: IllegalArgumentException).
   *
   * <p>Family: <a href="#family-types">Types</a>.
   *
   * @param e the environment
   * @param t the type
   * @return the element type of an array type
   */
  public static native long msat_get_array_element_type(long e, long t);

  /**
   * Answers the exponent width of a floating-point type (not one: IllegalArgumentException).
   *
   * <p>Family: <a href="#family-types">Types</a>.
   *
   * @param e the environment
   * @param t the type
   * @return the exponent width of a floating-point type
   */
  public static native int msat_get_fp_type_exp_width(long e, long t);

  /**
   * Answers the mantissa width of a floating-point type (not one: IllegalArgumentException).
   *
   * <p>Family: <a href="#family-types">Types</a>.
   *
   * @param e the environment
   * @param t the type
   * @return the mantissa width of a floating-point type
   */
  public static native int msat_get_fp_type_mant_width(long e, long t);

  /**
   * Answers the constants of an enumeration type (not one: IllegalArgumentException).
   *
   * <p>Family: <a href="#family-types">Types</a>.
   *
   * @param e the environment
   * @param t the type
   * @return the constants of an enumeration type
   */
  public static native long[] msat_get_enum_constants(long e, long t);

  /**
   * 1 when both types are the same, else 0.
   *
   * <p>Family: <a href="#family-types">Types</a>.
   *
   * @param t1 the first type
   * @param t2 the second type
   * @return 1 when both types are the same, else 0
   */
  public static native int msat_type_equals(long t1, long t2);

  /**
   * Answers a readable text of a type.
   *
   * <p>Family: <a href="#family-types">Types</a>.
   *
   * @param t the type
   * @return a readable text of a type
   */
  public static native String msat_type_repr(long t);

  // --------------------------------------------------------------------------------------------
  // Declarations: the rules are in the class documentation.

  /**
   * Declares (or finds again) a symbol of a name and a type.
   *
   * <p>Family: <a href="#family-declarations">Declarations</a>.
   *
   * @param e the environment
   * @param name the name of the symbol
   * @param t the type of the symbol (a function type for a function)
   * @return the declaration
   */
  public static native long msat_declare_function(long e, String name, long t);

  /**
   * Finds the declaration of a name (none: IllegalArgumentException).
   *
   * <p>Family: <a href="#family-declarations">Declarations</a>.
   *
   * @param e the environment
   * @param name the name to look up
   * @return the declaration
   */
  public static native long msat_find_decl(long e, String name);

  /**
   * Answers the declaration at the head of a term.
   *
   * <p>Family: <a href="#family-declarations">Declarations</a>.
   *
   * @param t the term
   * @return the declaration at the head of a term
   * @throws IllegalArgumentException "MathSAT returned null" when MathSAT answers no
   *     declaration (a fixed text: no environment's last error message)
   */
  public static native long msat_term_get_decl(long t);

  /**
   * Answers the MSAT_TAG_ kind of a declaration.
   *
   * <p>Family: <a href="#family-declarations">Declarations</a>.
   *
   * @param e the environment
   * @param d the declaration
   * @return the MSAT_TAG_ kind of a declaration
   */
  public static native int msat_decl_get_tag(long e, long d);

  /**
   * Answers the identifier of a declaration (low 32 bits).
   *
   * <p>Family: <a href="#family-declarations">Declarations</a>.
   *
   * @param d the declaration
   * @return the identifier of a declaration
   */
  public static native int msat_decl_id(long d);

  /**
   * Answers the number of parameters of a declaration.
   *
   * <p>Family: <a href="#family-declarations">Declarations</a>.
   *
   * @param d the declaration
   * @return the number of parameters of a declaration
   */
  public static native int msat_decl_get_arity(long d);

  /**
   * Answers the type of parameter n of a declaration.
   *
   * <p>Family: <a href="#family-declarations">Declarations</a>.
   *
   * @param d the declaration
   * @param n the index of the parameter, from 0
   * @return the type of parameter n of a declaration
   * @throws IllegalArgumentException "MathSAT returned null" when the index is not below the
   *     arity, or MathSAT answers no type (a fixed text: no environment's last error message)
   */
  public static native long msat_decl_get_arg_type(long d, int n);

  /**
   * Answers the result type of a declaration.
   *
   * <p>Family: <a href="#family-declarations">Declarations</a>.
   *
   * @param d the declaration
   * @return the result type of a declaration
   * @throws IllegalArgumentException "MathSAT returned null" when MathSAT answers no type (a
   *     fixed text: no environment's last error message)
   */
  public static native long msat_decl_get_return_type(long d);

  /**
   * Answers the name of a declaration.
   *
   * <p>Family: <a href="#family-declarations">Declarations</a>.
   *
   * @param d the declaration
   * @return the name of a declaration
   */
  public static native String msat_decl_get_name(long d);

  /**
   * Answers a readable text of a declaration.
   *
   * <p>Family: <a href="#family-declarations">Declarations</a>.
   *
   * @param d the declaration
   * @return a readable text of a declaration
   */
  public static native String msat_decl_repr(long d);

  // --------------------------------------------------------------------------------------------
  // Boolean, arithmetic and transcendental terms: the rules are in the class documentation.

  /**
   * Makes the constant true.
   *
   * <p>Family: <a href="#family-terms">Boolean, arithmetic and transcendental terms</a>.
   *
   * @param e the environment
   * @return the term
   */
  public static native long msat_make_true(long e);

  /**
   * Makes the constant false.
   *
   * <p>Family: <a href="#family-terms">Boolean, arithmetic and transcendental terms</a>.
   *
   * @param e the environment
   * @return the term
   */
  public static native long msat_make_false(long e);

  /**
   * Makes the constant pi.
   *
   * <p>Family: <a href="#family-terms">Boolean, arithmetic and transcendental terms</a>.
   *
   * @param e the environment
   * @return the term
   */
  public static native long msat_make_pi(long e);

  /**
   * Makes a negation (not t).
   *
   * <p>Family: <a href="#family-terms">Boolean, arithmetic and transcendental terms</a>.
   *
   * @param e the environment
   * @param t the term
   * @return the term
   */
  public static native long msat_make_not(long e, long t);

  /**
   * Makes a floor (to_int t).
   *
   * <p>Family: <a href="#family-terms">Boolean, arithmetic and transcendental terms</a>.
   *
   * @param e the environment
   * @param t the term
   * @return the term
   */
  public static native long msat_make_floor(long e, long t);

  /**
   * Makes an exponential (exp t).
   *
   * <p>Family: <a href="#family-terms">Boolean, arithmetic and transcendental terms</a>.
   *
   * @param e the environment
   * @param t the term
   * @return the term
   */
  public static native long msat_make_exp(long e, long t);

  /**
   * Makes a sine (sin t).
   *
   * <p>Family: <a href="#family-terms">Boolean, arithmetic and transcendental terms</a>.
   *
   * @param e the environment
   * @param t the term
   * @return the term
   */
  public static native long msat_make_sin(long e, long t);

  /**
   * Makes a natural logarithm (log t).
   *
   * <p>Family: <a href="#family-terms">Boolean, arithmetic and transcendental terms</a>.
   *
   * @param e the environment
   * @param t the term
   * @return the term
   */
  public static native long msat_make_log(long e, long t);

  /**
   * Makes an arc sine (asin t).
   *
   * <p>Family: <a href="#family-terms">Boolean, arithmetic and transcendental terms</a>.
   *
   * @param e the environment
   * @param t the term
   * @return the term
   */
  public static native long msat_make_asin(long e, long t);

  /**
   * Makes an equivalence of two formulas.
   *
   * <p>Family: <a href="#family-terms">Boolean, arithmetic and transcendental terms</a>.
   *
   * @param e the environment
   * @param t1 the first operand
   * @param t2 the second operand
   * @return the term
   */
  public static native long msat_make_iff(long e, long t1, long t2);

  /**
   * Makes a disjunction (or t1 t2).
   *
   * <p>Family: <a href="#family-terms">Boolean, arithmetic and transcendental terms</a>.
   *
   * @param e the environment
   * @param t1 the first operand
   * @param t2 the second operand
   * @return the term
   */
  public static native long msat_make_or(long e, long t1, long t2);

  /**
   * Makes a conjunction (and t1 t2).
   *
   * <p>Family: <a href="#family-terms">Boolean, arithmetic and transcendental terms</a>.
   *
   * @param e the environment
   * @param t1 the first operand
   * @param t2 the second operand
   * @return the term
   */
  public static native long msat_make_and(long e, long t1, long t2);

  /**
   * Makes an equality (= t1 t2).
   *
   * <p>Family: <a href="#family-terms">Boolean, arithmetic and transcendental terms</a>.
   *
   * @param e the environment
   * @param t1 the first operand
   * @param t2 the second operand
   * @return the term
   */
  public static native long msat_make_equal(long e, long t1, long t2);

  /**
   * Makes an equality of two terms of one type.
   *
   * <p>Family: <a href="#family-terms">Boolean, arithmetic and transcendental terms</a>.
   *
   * @param e the environment
   * @param t1 the first operand
   * @param t2 the second operand
   * @return the term
   */
  public static native long msat_make_eq(long e, long t1, long t2);

  /**
   * Makes an arithmetic comparison {@code (<= t1 t2)}.
   *
   * <p>Family: <a href="#family-terms">Boolean, arithmetic and transcendental terms</a>.
   *
   * @param e the environment
   * @param t1 the first operand
   * @param t2 the second operand
   * @return the term
   */
  public static native long msat_make_leq(long e, long t1, long t2);

  /**
   * Makes an arithmetic sum (+ t1 t2).
   *
   * <p>Family: <a href="#family-terms">Boolean, arithmetic and transcendental terms</a>.
   *
   * @param e the environment
   * @param t1 the first operand
   * @param t2 the second operand
   * @return the term
   */
  public static native long msat_make_plus(long e, long t1, long t2);

  /**
   * Makes an arithmetic product (* t1 t2).
   *
   * <p>Family: <a href="#family-terms">Boolean, arithmetic and transcendental terms</a>.
   *
   * @param e the environment
   * @param t1 the first operand
   * @param t2 the second operand
   * @return the term
   */
  public static native long msat_make_times(long e, long t1, long t2);

  /**
   * Makes a real division (/ t1 t2).
   *
   * <p>Family: <a href="#family-terms">Boolean, arithmetic and transcendental terms</a>.
   *
   * @param e the environment
   * @param t1 the first operand
   * @param t2 the second operand
   * @return the term
   */
  public static native long msat_make_divide(long e, long t1, long t2);

  /**
   * Makes a power (base raised to exponent).
   *
   * <p>Family: <a href="#family-terms">Boolean, arithmetic and transcendental terms</a>.
   *
   * @param e the environment
   * @param base the base
   * @param exponent the exponent
   * @return the term
   */
  public static native long msat_make_pow(long e, long base, long exponent);

  /**
   * Makes an if-then-else term (ite c tt te).
   *
   * <p>Family: <a href="#family-terms">Boolean, arithmetic and transcendental terms</a>.
   *
   * @param e the environment
   * @param c the condition, a formula
   * @param tt the term answered when c holds
   * @param te the term answered otherwise
   * @return the term
   */
  public static native long msat_make_term_ite(long e, long c, long tt, long te);

  /**
   * Makes an application of a declaration with no arguments.
   *
   * <p>Family: <a href="#family-terms">Boolean, arithmetic and transcendental terms</a>.
   *
   * @param e the environment
   * @param var a declaration of arity 0
   * @return the term
   */
  public static native long msat_make_constant(long e, long var);

  /**
   * Makes an integer numeral.
   *
   * <p>Family: <a href="#family-terms">Boolean, arithmetic and transcendental terms</a>.
   *
   * @param e the environment
   * @param value the value
   * @return the term
   */
  public static native long msat_make_int_number(long e, int value);

  /**
   * Makes a numeral from its text (an integer, a fraction or a decimal).
   *
   * <p>Family: <a href="#family-terms">Boolean, arithmetic and transcendental terms</a>.
   *
   * @param e the environment
   * @param numRep the text of the numeral, such as "42", "-3/4" or "0.5"
   * @return the term
   */
  public static native long msat_make_number(long e, String numRep);

  /**
   * Makes (t1 = t2 modulo modulus), the modulus a base-10 integer text.
   *
   * <p>Family: <a href="#family-terms">Boolean, arithmetic and transcendental terms</a>.
   *
   * @param e the environment
   * @param modulus the modulus as a base-10 integer text
   * @param t1 the first operand
   * @param t2 the second operand
   * @return the term
   */
  public static native long msat_make_int_modular_congruence(
      long e, String modulus, long t1, long t2);

  // --------------------------------------------------------------------------------------------
  // Bit-vector terms: the rules are in the class documentation.

  /**
   * Makes a conversion of an integer to a bit-vector.
   *
   * <p>Family: <a href="#family-bit-vectors">Bit-vector terms</a>.
   *
   * @param e the environment
   * @param width the width of the result
   * @param t the term
   * @return the term
   */
  public static native long msat_make_int_to_bv(long e, int width, long t);

  /**
   * Makes an unsigned bit-vector read as an integer.
   *
   * <p>Family: <a href="#family-bit-vectors">Bit-vector terms</a>.
   *
   * @param e the environment
   * @param t the term
   * @return the term
   */
  public static native long msat_make_int_from_ubv(long e, long t);

  /**
   * Makes a signed bit-vector read as an integer.
   *
   * <p>Family: <a href="#family-bit-vectors">Bit-vector terms</a>.
   *
   * @param e the environment
   * @param t the term
   * @return the term
   */
  public static native long msat_make_int_from_sbv(long e, long t);

  /**
   * Makes a bit-vector numeral written in a base.
   *
   * <p>Family: <a href="#family-bit-vectors">Bit-vector terms</a>.
   *
   * @param e the environment
   * @param numRep the digits of the value
   * @param width the width in bits
   * @param base the base of the digits (2, 10 or 16)
   * @return the term
   */
  public static native long msat_make_bv_number(long e, String numRep, int width, int base);

  /**
   * Makes a bit-vector numeral of a Java int.
   *
   * <p>Family: <a href="#family-bit-vectors">Bit-vector terms</a>.
   *
   * @param e the environment
   * @param value the value, taken modulo 2 to the width
   * @param width the width in bits
   * @return the term
   */
  public static native long msat_make_bv_int_number(long e, int value, int width);

  /**
   * Makes a concatenation (concat t1 t2).
   *
   * <p>Family: <a href="#family-bit-vectors">Bit-vector terms</a>.
   *
   * @param e the environment
   * @param t1 the first operand
   * @param t2 the second operand
   * @return the term
   */
  public static native long msat_make_bv_concat(long e, long t1, long t2);

  /**
   * Makes an extraction ((_ extract msb lsb) t).
   *
   * <p>Family: <a href="#family-bit-vectors">Bit-vector terms</a>.
   *
   * @param e the environment
   * @param msb the highest bit kept, from 0
   * @param lsb the lowest bit kept, from 0
   * @param t the term
   * @return the term
   */
  public static native long msat_make_bv_extract(long e, int msb, int lsb, long t);

  /**
   * Makes a bitwise or (bvor).
   *
   * <p>Family: <a href="#family-bit-vectors">Bit-vector terms</a>.
   *
   * @param e the environment
   * @param t1 the first operand
   * @param t2 the second operand
   * @return the term
   */
  public static native long msat_make_bv_or(long e, long t1, long t2);

  /**
   * Makes a bitwise exclusive or (bvxor).
   *
   * <p>Family: <a href="#family-bit-vectors">Bit-vector terms</a>.
   *
   * @param e the environment
   * @param t1 the first operand
   * @param t2 the second operand
   * @return the term
   */
  public static native long msat_make_bv_xor(long e, long t1, long t2);

  /**
   * Makes a bitwise and (bvand).
   *
   * <p>Family: <a href="#family-bit-vectors">Bit-vector terms</a>.
   *
   * @param e the environment
   * @param t1 the first operand
   * @param t2 the second operand
   * @return the term
   */
  public static native long msat_make_bv_and(long e, long t1, long t2);

  /**
   * Makes a bitwise complement (bvnot).
   *
   * <p>Family: <a href="#family-bit-vectors">Bit-vector terms</a>.
   *
   * @param e the environment
   * @param t the term
   * @return the term
   */
  public static native long msat_make_bv_not(long e, long t);

  /**
   * Makes a left shift (bvshl).
   *
   * <p>Family: <a href="#family-bit-vectors">Bit-vector terms</a>.
   *
   * @param e the environment
   * @param t1 the first operand
   * @param t2 the second operand
   * @return the term
   */
  public static native long msat_make_bv_lshl(long e, long t1, long t2);

  /**
   * Makes a logical right shift (bvlshr).
   *
   * <p>Family: <a href="#family-bit-vectors">Bit-vector terms</a>.
   *
   * @param e the environment
   * @param t1 the first operand
   * @param t2 the second operand
   * @return the term
   */
  public static native long msat_make_bv_lshr(long e, long t1, long t2);

  /**
   * Makes an arithmetic right shift (bvashr).
   *
   * <p>Family: <a href="#family-bit-vectors">Bit-vector terms</a>.
   *
   * @param e the environment
   * @param t1 the first operand
   * @param t2 the second operand
   * @return the term
   */
  public static native long msat_make_bv_ashr(long e, long t1, long t2);

  /**
   * Makes a zero extension ((_ zero_extend n) t).
   *
   * <p>Family: <a href="#family-bit-vectors">Bit-vector terms</a>.
   *
   * @param e the environment
   * @param amount the number of bits
   * @param t the term
   * @return the term
   */
  public static native long msat_make_bv_zext(long e, int amount, long t);

  /**
   * Makes a sign extension ((_ sign_extend n) t).
   *
   * <p>Family: <a href="#family-bit-vectors">Bit-vector terms</a>.
   *
   * @param e the environment
   * @param amount the number of bits
   * @param t the term
   * @return the term
   */
  public static native long msat_make_bv_sext(long e, int amount, long t);

  /**
   * Makes a bit-vector addition (bvadd).
   *
   * <p>Family: <a href="#family-bit-vectors">Bit-vector terms</a>.
   *
   * @param e the environment
   * @param t1 the first operand
   * @param t2 the second operand
   * @return the term
   */
  public static native long msat_make_bv_plus(long e, long t1, long t2);

  /**
   * Makes a bit-vector subtraction (bvsub).
   *
   * <p>Family: <a href="#family-bit-vectors">Bit-vector terms</a>.
   *
   * @param e the environment
   * @param t1 the first operand
   * @param t2 the second operand
   * @return the term
   */
  public static native long msat_make_bv_minus(long e, long t1, long t2);

  /**
   * Makes a two's complement negation (bvneg).
   *
   * <p>Family: <a href="#family-bit-vectors">Bit-vector terms</a>.
   *
   * @param e the environment
   * @param t the term
   * @return the term
   */
  public static native long msat_make_bv_neg(long e, long t);

  /**
   * Makes a bit-vector multiplication (bvmul).
   *
   * <p>Family: <a href="#family-bit-vectors">Bit-vector terms</a>.
   *
   * @param e the environment
   * @param t1 the first operand
   * @param t2 the second operand
   * @return the term
   */
  public static native long msat_make_bv_times(long e, long t1, long t2);

  /**
   * Makes an unsigned division (bvudiv).
   *
   * <p>Family: <a href="#family-bit-vectors">Bit-vector terms</a>.
   *
   * @param e the environment
   * @param t1 the first operand
   * @param t2 the second operand
   * @return the term
   */
  public static native long msat_make_bv_udiv(long e, long t1, long t2);

  /**
   * Makes an unsigned remainder (bvurem).
   *
   * <p>Family: <a href="#family-bit-vectors">Bit-vector terms</a>.
   *
   * @param e the environment
   * @param t1 the first operand
   * @param t2 the second operand
   * @return the term
   */
  public static native long msat_make_bv_urem(long e, long t1, long t2);

  /**
   * Makes a signed division (bvsdiv).
   *
   * <p>Family: <a href="#family-bit-vectors">Bit-vector terms</a>.
   *
   * @param e the environment
   * @param t1 the first operand
   * @param t2 the second operand
   * @return the term
   */
  public static native long msat_make_bv_sdiv(long e, long t1, long t2);

  /**
   * Makes a signed remainder (bvsrem).
   *
   * <p>Family: <a href="#family-bit-vectors">Bit-vector terms</a>.
   *
   * @param e the environment
   * @param t1 the first operand
   * @param t2 the second operand
   * @return the term
   */
  public static native long msat_make_bv_srem(long e, long t1, long t2);

  /**
   * Makes an unsigned less-than (bvult).
   *
   * <p>Family: <a href="#family-bit-vectors">Bit-vector terms</a>.
   *
   * @param e the environment
   * @param t1 the first operand
   * @param t2 the second operand
   * @return the term
   */
  public static native long msat_make_bv_ult(long e, long t1, long t2);

  /**
   * Makes an unsigned at-most (bvule).
   *
   * <p>Family: <a href="#family-bit-vectors">Bit-vector terms</a>.
   *
   * @param e the environment
   * @param t1 the first operand
   * @param t2 the second operand
   * @return the term
   */
  public static native long msat_make_bv_uleq(long e, long t1, long t2);

  /**
   * Makes a signed less-than (bvslt).
   *
   * <p>Family: <a href="#family-bit-vectors">Bit-vector terms</a>.
   *
   * @param e the environment
   * @param t1 the first operand
   * @param t2 the second operand
   * @return the term
   */
  public static native long msat_make_bv_slt(long e, long t1, long t2);

  /**
   * Makes a signed at-most (bvsle).
   *
   * <p>Family: <a href="#family-bit-vectors">Bit-vector terms</a>.
   *
   * @param e the environment
   * @param t1 the first operand
   * @param t2 the second operand
   * @return the term
   */
  public static native long msat_make_bv_sleq(long e, long t1, long t2);

  /**
   * Makes a left rotation ((_ rotate_left n) t).
   *
   * <p>Family: <a href="#family-bit-vectors">Bit-vector terms</a>.
   *
   * @param e the environment
   * @param amount the number of bits
   * @param t the term
   * @return the term
   */
  public static native long msat_make_bv_rol(long e, int amount, long t);

  /**
   * Makes a right rotation ((_ rotate_right n) t).
   *
   * <p>Family: <a href="#family-bit-vectors">Bit-vector terms</a>.
   *
   * @param e the environment
   * @param amount the number of bits
   * @param t the term
   * @return the term
   */
  public static native long msat_make_bv_ror(long e, int amount, long t);

  /**
   * Makes a one-bit equality comparison (bvcomp).
   *
   * <p>Family: <a href="#family-bit-vectors">Bit-vector terms</a>.
   *
   * @param e the environment
   * @param t1 the first operand
   * @param t2 the second operand
   * @return the term
   */
  public static native long msat_make_bv_comp(long e, long t1, long t2);

  // --------------------------------------------------------------------------------------------
  // Floating-point terms: the rules are in the class documentation.

  /**
   * Makes the rounding mode RNE.
   *
   * <p>Family: <a href="#family-floating-point">Floating-point terms</a>.
   *
   * @param e the environment
   * @return the term
   */
  public static native long msat_make_fp_roundingmode_nearest_even(long e);

  /**
   * Makes the rounding mode RTZ.
   *
   * <p>Family: <a href="#family-floating-point">Floating-point terms</a>.
   *
   * @param e the environment
   * @return the term
   */
  public static native long msat_make_fp_roundingmode_zero(long e);

  /**
   * Makes the rounding mode RTP.
   *
   * <p>Family: <a href="#family-floating-point">Floating-point terms</a>.
   *
   * @param e the environment
   * @return the term
   */
  public static native long msat_make_fp_roundingmode_plus_inf(long e);

  /**
   * Makes the rounding mode RTN.
   *
   * <p>Family: <a href="#family-floating-point">Floating-point terms</a>.
   *
   * @param e the environment
   * @return the term
   */
  public static native long msat_make_fp_roundingmode_minus_inf(long e);

  /**
   * Makes the floating-point +infinity of a format.
   *
   * <p>Family: <a href="#family-floating-point">Floating-point terms</a>.
   *
   * @param e the environment
   * @param expWidth the exponent width of the format
   * @param mantWidth the mantissa width of the format, without the hidden bit
   * @return the term
   */
  public static native long msat_make_fp_plus_inf(long e, int expWidth, int mantWidth);

  /**
   * Makes the floating-point -infinity of a format.
   *
   * <p>Family: <a href="#family-floating-point">Floating-point terms</a>.
   *
   * @param e the environment
   * @param expWidth the exponent width of the format
   * @param mantWidth the mantissa width of the format, without the hidden bit
   * @return the term
   */
  public static native long msat_make_fp_minus_inf(long e, int expWidth, int mantWidth);

  /**
   * Makes the floating-point NaN of a format.
   *
   * <p>Family: <a href="#family-floating-point">Floating-point terms</a>.
   *
   * @param e the environment
   * @param expWidth the exponent width of the format
   * @param mantWidth the mantissa width of the format, without the hidden bit
   * @return the term
   */
  public static native long msat_make_fp_nan(long e, int expWidth, int mantWidth);

  /**
   * Makes a floating-point number rounded from a rational.
   *
   * <p>Family: <a href="#family-floating-point">Floating-point terms</a>.
   *
   * @param e the environment
   * @param numRep the text of the rational, such as "1/3"
   * @param expWidth the exponent width of the format
   * @param mantWidth the mantissa width of the format, without the hidden bit
   * @param rounding the rounding mode to apply
   * @return the term
   */
  public static native long msat_make_fp_rat_number(
      long e, String numRep, int expWidth, int mantWidth, long rounding);

  /**
   * Makes a floating-point number given by its bits.
   *
   * <p>Family: <a href="#family-floating-point">Floating-point terms</a>.
   *
   * @param e the environment
   * @param bitsRep the bits as a base-10 integer text (sign, exponent and mantissa)
   * @param expWidth the exponent width of the format
   * @param mantWidth the mantissa width of the format, without the hidden bit
   * @return the term
   */
  public static native long msat_make_fp_bits_number(
      long e, String bitsRep, int expWidth, int mantWidth);

  /**
   * Makes a floating-point equality (fp.eq).
   *
   * <p>Family: <a href="#family-floating-point">Floating-point terms</a>.
   *
   * @param e the environment
   * @param t1 the first operand
   * @param t2 the second operand
   * @return the term
   */
  public static native long msat_make_fp_equal(long e, long t1, long t2);

  /**
   * Makes a floating-point less-than (fp.lt).
   *
   * <p>Family: <a href="#family-floating-point">Floating-point terms</a>.
   *
   * @param e the environment
   * @param t1 the first operand
   * @param t2 the second operand
   * @return the term
   */
  public static native long msat_make_fp_lt(long e, long t1, long t2);

  /**
   * Makes a floating-point at-most (fp.leq).
   *
   * <p>Family: <a href="#family-floating-point">Floating-point terms</a>.
   *
   * @param e the environment
   * @param t1 the first operand
   * @param t2 the second operand
   * @return the term
   */
  public static native long msat_make_fp_leq(long e, long t1, long t2);

  /**
   * Makes a floating-point negation (fp.neg).
   *
   * <p>Family: <a href="#family-floating-point">Floating-point terms</a>.
   *
   * @param e the environment
   * @param t the term
   * @return the term
   */
  public static native long msat_make_fp_neg(long e, long t);

  /**
   * Makes a floating-point absolute value (fp.abs).
   *
   * <p>Family: <a href="#family-floating-point">Floating-point terms</a>.
   *
   * @param e the environment
   * @param t the term
   * @return the term
   */
  public static native long msat_make_fp_abs(long e, long t);

  /**
   * Makes a floating-point maximum (fp.max).
   *
   * <p>Family: <a href="#family-floating-point">Floating-point terms</a>.
   *
   * @param e the environment
   * @param t1 the first operand
   * @param t2 the second operand
   * @return the term
   */
  public static native long msat_make_fp_max(long e, long t1, long t2);

  /**
   * Makes a floating-point minimum (fp.min).
   *
   * <p>Family: <a href="#family-floating-point">Floating-point terms</a>.
   *
   * @param e the environment
   * @param t1 the first operand
   * @param t2 the second operand
   * @return the term
   */
  public static native long msat_make_fp_min(long e, long t1, long t2);

  /**
   * Makes a rounded floating-point addition (fp.add).
   *
   * <p>Family: <a href="#family-floating-point">Floating-point terms</a>.
   *
   * @param e the environment
   * @param rounding the rounding mode
   * @param t1 the first operand
   * @param t2 the second operand
   * @return the term
   */
  public static native long msat_make_fp_plus(long e, long rounding, long t1, long t2);

  /**
   * Makes a rounded floating-point subtraction (fp.sub).
   *
   * <p>Family: <a href="#family-floating-point">Floating-point terms</a>.
   *
   * @param e the environment
   * @param rounding the rounding mode
   * @param t1 the first operand
   * @param t2 the second operand
   * @return the term
   */
  public static native long msat_make_fp_minus(long e, long rounding, long t1, long t2);

  /**
   * Makes a rounded floating-point multiplication (fp.mul).
   *
   * <p>Family: <a href="#family-floating-point">Floating-point terms</a>.
   *
   * @param e the environment
   * @param rounding the rounding mode
   * @param t1 the first operand
   * @param t2 the second operand
   * @return the term
   */
  public static native long msat_make_fp_times(long e, long rounding, long t1, long t2);

  /**
   * Makes a rounded floating-point division (fp.div).
   *
   * <p>Family: <a href="#family-floating-point">Floating-point terms</a>.
   *
   * @param e the environment
   * @param rounding the rounding mode
   * @param t1 the first operand
   * @param t2 the second operand
   * @return the term
   */
  public static native long msat_make_fp_div(long e, long rounding, long t1, long t2);

  /**
   * Makes a rounded square root (fp.sqrt).
   *
   * <p>Family: <a href="#family-floating-point">Floating-point terms</a>.
   *
   * @param e the environment
   * @param rounding the rounding mode
   * @param t the term
   * @return the term
   */
  public static native long msat_make_fp_sqrt(long e, long rounding, long t);

  /**
   * Makes a rounding to an integral value (fp.roundToIntegral).
   *
   * <p>Family: <a href="#family-floating-point">Floating-point terms</a>.
   *
   * @param e the environment
   * @param rounding the rounding mode
   * @param t the term
   * @return the term
   */
  public static native long msat_make_fp_round_to_int(long e, long rounding, long t);

  /**
   * Makes a conversion to another floating-point format.
   *
   * <p>Family: <a href="#family-floating-point">Floating-point terms</a>.
   *
   * @param e the environment
   * @param expWidth the exponent width of the format
   * @param mantWidth the mantissa width of the format, without the hidden bit
   * @param rounding the rounding mode
   * @param t the term
   * @return the term
   */
  public static native long msat_make_fp_cast(
      long e, int expWidth, int mantWidth, long rounding, long t);

  /**
   * Makes a conversion to a signed bit-vector (fp.to_sbv).
   *
   * <p>Family: <a href="#family-floating-point">Floating-point terms</a>.
   *
   * @param e the environment
   * @param width the width of the result
   * @param rounding the rounding mode
   * @param t the term
   * @return the term
   */
  public static native long msat_make_fp_to_sbv(long e, int width, long rounding, long t);

  /**
   * Makes a conversion to an unsigned bit-vector (fp.to_ubv).
   *
   * <p>Family: <a href="#family-floating-point">Floating-point terms</a>.
   *
   * @param e the environment
   * @param width the width of the result
   * @param rounding the rounding mode
   * @param t the term
   * @return the term
   */
  public static native long msat_make_fp_to_ubv(long e, int width, long rounding, long t);

  /**
   * Makes a conversion from a signed bit-vector.
   *
   * <p>Family: <a href="#family-floating-point">Floating-point terms</a>.
   *
   * @param e the environment
   * @param expWidth the exponent width of the format
   * @param mantWidth the mantissa width of the format, without the hidden bit
   * @param rounding the rounding mode
   * @param t the term
   * @return the term
   */
  public static native long msat_make_fp_from_sbv(
      long e, int expWidth, int mantWidth, long rounding, long t);

  /**
   * Makes a conversion from an unsigned bit-vector.
   *
   * <p>Family: <a href="#family-floating-point">Floating-point terms</a>.
   *
   * @param e the environment
   * @param expWidth the exponent width of the format
   * @param mantWidth the mantissa width of the format, without the hidden bit
   * @param rounding the rounding mode
   * @param t the term
   * @return the term
   */
  public static native long msat_make_fp_from_ubv(
      long e, int expWidth, int mantWidth, long rounding, long t);

  /**
   * Makes the IEEE bit pattern of a floating-point term.
   *
   * <p>Family: <a href="#family-floating-point">Floating-point terms</a>.
   *
   * @param e the environment
   * @param t the term
   * @return the term
   */
  public static native long msat_make_fp_as_ieeebv(long e, long t);

  /**
   * Makes a floating-point term read from its IEEE bit pattern.
   *
   * <p>Family: <a href="#family-floating-point">Floating-point terms</a>.
   *
   * @param e the environment
   * @param expWidth the exponent width of the format
   * @param mantWidth the mantissa width of the format, without the hidden bit
   * @param t the term
   * @return the term
   */
  public static native long msat_make_fp_from_ieeebv(long e, int expWidth, int mantWidth, long t);

  /**
   * Makes a NaN test (fp.isNaN).
   *
   * <p>Family: <a href="#family-floating-point">Floating-point terms</a>.
   *
   * @param e the environment
   * @param t the term
   * @return the term
   */
  public static native long msat_make_fp_isnan(long e, long t);

  /**
   * Makes an infinity test (fp.isInfinite).
   *
   * <p>Family: <a href="#family-floating-point">Floating-point terms</a>.
   *
   * @param e the environment
   * @param t the term
   * @return the term
   */
  public static native long msat_make_fp_isinf(long e, long t);

  /**
   * Makes a zero test (fp.isZero).
   *
   * <p>Family: <a href="#family-floating-point">Floating-point terms</a>.
   *
   * @param e the environment
   * @param t the term
   * @return the term
   */
  public static native long msat_make_fp_iszero(long e, long t);

  /**
   * Makes a subnormal test (fp.isSubnormal).
   *
   * <p>Family: <a href="#family-floating-point">Floating-point terms</a>.
   *
   * @param e the environment
   * @param t the term
   * @return the term
   */
  public static native long msat_make_fp_issubnormal(long e, long t);

  /**
   * Makes a normal test (fp.isNormal).
   *
   * <p>Family: <a href="#family-floating-point">Floating-point terms</a>.
   *
   * @param e the environment
   * @param t the term
   * @return the term
   */
  public static native long msat_make_fp_isnormal(long e, long t);

  /**
   * Makes a negativity test (fp.isNegative).
   *
   * <p>Family: <a href="#family-floating-point">Floating-point terms</a>.
   *
   * @param e the environment
   * @param t the term
   * @return the term
   */
  public static native long msat_make_fp_isneg(long e, long t);

  /**
   * Makes a positivity test (fp.isPositive).
   *
   * <p>Family: <a href="#family-floating-point">Floating-point terms</a>.
   *
   * @param e the environment
   * @param t the term
   * @return the term
   */
  public static native long msat_make_fp_ispos(long e, long t);

  // --------------------------------------------------------------------------------------------
  // Arrays, function applications, quantifiers and copies: the rules are in the class documentation.

  /**
   * Makes an array read (select a i).
   *
   * <p>Family: <a href="#family-composite-terms">Arrays, function applications, quantifiers and copies</a>.
   *
   * @param e the environment
   * @param arr a term of an array type
   * @param idx the index, a term of the index type
   * @return the term
   */
  public static native long msat_make_array_read(long e, long arr, long idx);

  /**
   * Makes an array write (store a i v).
   *
   * <p>Family: <a href="#family-composite-terms">Arrays, function applications, quantifiers and copies</a>.
   *
   * @param e the environment
   * @param arr a term of an array type
   * @param idx the index, a term of the index type
   * @param elem the value stored, a term of the element type
   * @return the term
   */
  public static native long msat_make_array_write(long e, long arr, long idx, long elem);

  /**
   * Makes a constant array of a type.
   *
   * <p>Family: <a href="#family-composite-terms">Arrays, function applications, quantifiers and copies</a>.
   *
   * @param e the environment
   * @param arrtp the array type
   * @param elem the value of every element
   * @return the term
   */
  public static native long msat_make_array_const(long e, long arrtp, long elem);

  /**
   * Applies an uninterpreted function to the first arity terms of args.
   *
   * <p>Family: <a href="#family-composite-terms">Arrays, function applications, quantifiers and copies</a>.
   *
   * @param e the environment
   * @param func the declaration of an uninterpreted function
   * @param args the arguments, at least as many as the arity
   * @return the term
   */
  public static native long msat_make_uf(long e, long func, long[] args);

  /**
   * Applies any declaration to the first arity terms of args.
   *
   * <p>Family: <a href="#family-composite-terms">Arrays, function applications, quantifiers and copies</a>.
   *
   * @param e the environment
   * @param d the declaration to apply
   * @param args the arguments, at least as many as the arity
   * @return the term
   */
  public static native long msat_make_term(long e, long d, long[] args);

  /**
   * Makes a variable to bind with a quantifier.
   *
   * <p>Family: <a href="#family-composite-terms">Arrays, function applications, quantifiers and copies</a>.
   *
   * @param e the environment
   * @param name the name of the variable
   * @param t the type of the variable
   * @return the term
   */
  public static native long msat_make_variable(long e, String name, long t);

  /**
   * Makes a universal quantification.
   *
   * <p>Family: <a href="#family-composite-terms">Arrays, function applications, quantifiers and copies</a>.
   *
   * @param e the environment
   * @param var a variable of msat_make_variable
   * @param body the formula in which var is bound
   * @return the term
   */
  public static native long msat_make_forall(long e, long var, long body);

  /**
   * Makes an existential quantification.
   *
   * <p>Family: <a href="#family-composite-terms">Arrays, function applications, quantifiers and copies</a>.
   *
   * @param e the environment
   * @param var a variable of msat_make_variable
   * @param body the formula in which var is bound
   * @return the term
   */
  public static native long msat_make_exists(long e, long var, long body);

  /**
   * Copies a term of the environment src into the environment e.
   *
   * <p>Family: <a href="#family-composite-terms">Arrays, function applications, quantifiers and copies</a>.
   *
   * @param e the environment to copy into
   * @param t a term of src
   * @param src the environment holding t
   * @return the same term in e
   */
  public static native long msat_make_copy_from(long e, long t, long src);

  // --------------------------------------------------------------------------------------------
  // Term structure: the rules are in the class documentation.

  /**
   * Answers the identifier of a term (low 32 bits).
   *
   * <p>Family: <a href="#family-structure">Term structure</a>.
   *
   * @param t the term
   * @return the identifier of a term
   */
  public static native int msat_term_id(long t);

  /**
   * Answers the number of arguments of a term.
   *
   * <p>Family: <a href="#family-structure">Term structure</a>.
   *
   * @param t the term
   * @return the number of arguments of a term
   */
  public static native int msat_term_arity(long t);

  /**
   * Answers argument n of a term.
   *
   * <p>Family: <a href="#family-structure">Term structure</a>.
   *
   * @param t the term
   * @param n the index of the argument, from 0
   * @return argument n of a term
   * @throws IllegalArgumentException "MathSAT returned null" when the index is not below the
   *     arity of the term (a fixed text: no environment's last error message)
   */
  public static native long msat_term_get_arg(long t, int n);

  /**
   * Answers the type of a term.
   *
   * <p>Family: <a href="#family-structure">Term structure</a>.
   *
   * @param t the term
   * @return the type of a term
   * @throws IllegalArgumentException "MathSAT returned null" when MathSAT answers no type (a
   *     fixed text: no environment's last error message)
   */
  public static native long msat_term_get_type(long t);

  /**
   * Answers a readable text of a term.
   *
   * <p>Family: <a href="#family-structure">Term structure</a>.
   *
   * @param t the term
   * @return a readable text of a term
   */
  public static native String msat_term_repr(long t);

  // --------------------------------------------------------------------------------------------
  // Term kind predicates: the rules are in the class documentation.

  /**
   * 1 when the term is the constant true, else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is the constant true, else 0
   */
  public static native int msat_term_is_true(long e, long t);

  /**
   * 1 when the term is the constant false, else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is the constant false, else 0
   */
  public static native int msat_term_is_false(long e, long t);

  /**
   * 1 when the term is a Boolean constant (a declared nullary predicate), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a Boolean constant (a declared nullary predicate), else 0
   */
  public static native int msat_term_is_boolean_constant(long e, long t);

  /**
   * 1 when the term is an atom (a formula with no Boolean connective on top), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is an atom (a formula with no Boolean connective on top), else 0
   */
  public static native int msat_term_is_atom(long e, long t);

  /**
   * 1 when the term is a numeral, else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a numeral, else 0
   */
  public static native int msat_term_is_number(long e, long t);

  /**
   * 1 when the term is a conjunction (and t1 t2), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a conjunction (and t1 t2), else 0
   */
  public static native int msat_term_is_and(long e, long t);

  /**
   * 1 when the term is a disjunction (or t1 t2), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a disjunction (or t1 t2), else 0
   */
  public static native int msat_term_is_or(long e, long t);

  /**
   * 1 when the term is a negation (not t), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a negation (not t), else 0
   */
  public static native int msat_term_is_not(long e, long t);

  /**
   * 1 when the term is an equivalence of two formulas, else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is an equivalence of two formulas, else 0
   */
  public static native int msat_term_is_iff(long e, long t);

  /**
   * 1 when the term is an if-then-else term, else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is an if-then-else term, else 0
   */
  public static native int msat_term_is_term_ite(long e, long t);

  /**
   * 1 when the term is a constant (an application of a nullary declaration), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a constant (an application of a nullary declaration), else 0
   */
  public static native int msat_term_is_constant(long e, long t);

  /**
   * 1 when the term is an application of an uninterpreted function, else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is an application of an uninterpreted function, else 0
   */
  public static native int msat_term_is_uf(long e, long t);

  /**
   * 1 when the term is an equality, else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is an equality, else 0
   */
  public static native int msat_term_is_equal(long e, long t);

  /**
   * 1 when the term is an arithmetic comparison {@code (<= t1 t2)}, else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is an arithmetic comparison {@code (<= t1 t2)}, else 0
   */
  public static native int msat_term_is_leq(long e, long t);

  /**
   * 1 when the term is an arithmetic sum (+ t1 t2), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is an arithmetic sum (+ t1 t2), else 0
   */
  public static native int msat_term_is_plus(long e, long t);

  /**
   * 1 when the term is an arithmetic product (* t1 t2), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is an arithmetic product (* t1 t2), else 0
   */
  public static native int msat_term_is_times(long e, long t);

  /**
   * 1 when the term is a real division (/ t1 t2), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a real division (/ t1 t2), else 0
   */
  public static native int msat_term_is_divide(long e, long t);

  /**
   * 1 when the term is a floor (to_int t), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a floor (to_int t), else 0
   */
  public static native int msat_term_is_floor(long e, long t);

  /**
   * 1 when the term is the constant pi, else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is the constant pi, else 0
   */
  public static native int msat_term_is_pi(long e, long t);

  /**
   * 1 when the term is an exponential (exp t), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is an exponential (exp t), else 0
   */
  public static native int msat_term_is_exp(long e, long t);

  /**
   * 1 when the term is a sine (sin t), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a sine (sin t), else 0
   */
  public static native int msat_term_is_sin(long e, long t);

  /**
   * 1 when the term is a natural logarithm (log t), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a natural logarithm (log t), else 0
   */
  public static native int msat_term_is_log(long e, long t);

  /**
   * 1 when the term is a power (base raised to exponent), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a power (base raised to exponent), else 0
   */
  public static native int msat_term_is_pow(long e, long t);

  /**
   * 1 when the term is an arc sine (asin t), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is an arc sine (asin t), else 0
   */
  public static native int msat_term_is_asin(long e, long t);

  /**
   * 1 when the term is an array read (select a i), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is an array read (select a i), else 0
   */
  public static native int msat_term_is_array_read(long e, long t);

  /**
   * 1 when the term is an array write (store a i v), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is an array write (store a i v), else 0
   */
  public static native int msat_term_is_array_write(long e, long t);

  /**
   * 1 when the term is a constant array of a type, else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a constant array of a type, else 0
   */
  public static native int msat_term_is_array_const(long e, long t);

  /**
   * 1 when the term is a conversion of an integer to a bit-vector, else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a conversion of an integer to a bit-vector, else 0
   */
  public static native int msat_term_is_int_to_bv(long e, long t);

  /**
   * 1 when the term is an unsigned bit-vector read as an integer, else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is an unsigned bit-vector read as an integer, else 0
   */
  public static native int msat_term_is_int_from_ubv(long e, long t);

  /**
   * 1 when the term is a signed bit-vector read as an integer, else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a signed bit-vector read as an integer, else 0
   */
  public static native int msat_term_is_int_from_sbv(long e, long t);

  /**
   * 1 when the term is a quantified formula, else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a quantified formula, else 0
   */
  public static native int msat_term_is_quantifier(long e, long t);

  /**
   * 1 when the term is a universal quantification, else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a universal quantification, else 0
   */
  public static native int msat_term_is_forall(long e, long t);

  /**
   * 1 when the term is an existential quantification, else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is an existential quantification, else 0
   */
  public static native int msat_term_is_exists(long e, long t);

  /**
   * 1 when the term is a bound variable, else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a bound variable, else 0
   */
  public static native int msat_term_is_variable(long e, long t);

  /**
   * 1 when the term is a concatenation (concat t1 t2), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a concatenation (concat t1 t2), else 0
   */
  public static native int msat_term_is_bv_concat(long e, long t);

  /**
   * 1 when the term is an extraction ((_ extract msb lsb) t), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is an extraction ((_ extract msb lsb) t), else 0
   */
  public static native int msat_term_is_bv_extract(long e, long t);

  /**
   * 1 when the term is a bitwise or (bvor), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a bitwise or (bvor), else 0
   */
  public static native int msat_term_is_bv_or(long e, long t);

  /**
   * 1 when the term is a bitwise exclusive or (bvxor), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a bitwise exclusive or (bvxor), else 0
   */
  public static native int msat_term_is_bv_xor(long e, long t);

  /**
   * 1 when the term is a bitwise and (bvand), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a bitwise and (bvand), else 0
   */
  public static native int msat_term_is_bv_and(long e, long t);

  /**
   * 1 when the term is a bitwise complement (bvnot), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a bitwise complement (bvnot), else 0
   */
  public static native int msat_term_is_bv_not(long e, long t);

  /**
   * 1 when the term is a bit-vector addition (bvadd), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a bit-vector addition (bvadd), else 0
   */
  public static native int msat_term_is_bv_plus(long e, long t);

  /**
   * 1 when the term is a bit-vector subtraction (bvsub), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a bit-vector subtraction (bvsub), else 0
   */
  public static native int msat_term_is_bv_minus(long e, long t);

  /**
   * 1 when the term is a bit-vector multiplication (bvmul), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a bit-vector multiplication (bvmul), else 0
   */
  public static native int msat_term_is_bv_times(long e, long t);

  /**
   * 1 when the term is a two's complement negation (bvneg), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a two's complement negation (bvneg), else 0
   */
  public static native int msat_term_is_bv_neg(long e, long t);

  /**
   * 1 when the term is an unsigned division (bvudiv), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is an unsigned division (bvudiv), else 0
   */
  public static native int msat_term_is_bv_udiv(long e, long t);

  /**
   * 1 when the term is an unsigned remainder (bvurem), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is an unsigned remainder (bvurem), else 0
   */
  public static native int msat_term_is_bv_urem(long e, long t);

  /**
   * 1 when the term is a signed division (bvsdiv), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a signed division (bvsdiv), else 0
   */
  public static native int msat_term_is_bv_sdiv(long e, long t);

  /**
   * 1 when the term is a signed remainder (bvsrem), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a signed remainder (bvsrem), else 0
   */
  public static native int msat_term_is_bv_srem(long e, long t);

  /**
   * 1 when the term is an unsigned less-than (bvult), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is an unsigned less-than (bvult), else 0
   */
  public static native int msat_term_is_bv_ult(long e, long t);

  /**
   * 1 when the term is an unsigned at-most (bvule), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is an unsigned at-most (bvule), else 0
   */
  public static native int msat_term_is_bv_uleq(long e, long t);

  /**
   * 1 when the term is a signed less-than (bvslt), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a signed less-than (bvslt), else 0
   */
  public static native int msat_term_is_bv_slt(long e, long t);

  /**
   * 1 when the term is a signed at-most (bvsle), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a signed at-most (bvsle), else 0
   */
  public static native int msat_term_is_bv_sleq(long e, long t);

  /**
   * 1 when the term is a left shift (bvshl), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a left shift (bvshl), else 0
   */
  public static native int msat_term_is_bv_lshl(long e, long t);

  /**
   * 1 when the term is a logical right shift (bvlshr), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a logical right shift (bvlshr), else 0
   */
  public static native int msat_term_is_bv_lshr(long e, long t);

  /**
   * 1 when the term is an arithmetic right shift (bvashr), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is an arithmetic right shift (bvashr), else 0
   */
  public static native int msat_term_is_bv_ashr(long e, long t);

  /**
   * 1 when the term is a zero extension ((_ zero_extend n) t), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a zero extension ((_ zero_extend n) t), else 0
   */
  public static native int msat_term_is_bv_zext(long e, long t);

  /**
   * 1 when the term is a sign extension ((_ sign_extend n) t), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a sign extension ((_ sign_extend n) t), else 0
   */
  public static native int msat_term_is_bv_sext(long e, long t);

  /**
   * 1 when the term is a left rotation ((_ rotate_left n) t), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a left rotation ((_ rotate_left n) t), else 0
   */
  public static native int msat_term_is_bv_rol(long e, long t);

  /**
   * 1 when the term is a right rotation ((_ rotate_right n) t), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a right rotation ((_ rotate_right n) t), else 0
   */
  public static native int msat_term_is_bv_ror(long e, long t);

  /**
   * 1 when the term is a one-bit equality comparison (bvcomp), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a one-bit equality comparison (bvcomp), else 0
   */
  public static native int msat_term_is_bv_comp(long e, long t);

  /**
   * 1 when the term is a floating-point equality (fp.eq), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a floating-point equality (fp.eq), else 0
   */
  public static native int msat_term_is_fp_equal(long e, long t);

  /**
   * 1 when the term is a floating-point less-than (fp.lt), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a floating-point less-than (fp.lt), else 0
   */
  public static native int msat_term_is_fp_lt(long e, long t);

  /**
   * 1 when the term is a floating-point at-most (fp.leq), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a floating-point at-most (fp.leq), else 0
   */
  public static native int msat_term_is_fp_leq(long e, long t);

  /**
   * 1 when the term is a floating-point negation (fp.neg), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a floating-point negation (fp.neg), else 0
   */
  public static native int msat_term_is_fp_neg(long e, long t);

  /**
   * 1 when the term is a rounded floating-point addition (fp.add), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a rounded floating-point addition (fp.add), else 0
   */
  public static native int msat_term_is_fp_plus(long e, long t);

  /**
   * 1 when the term is a rounded floating-point subtraction (fp.sub), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a rounded floating-point subtraction (fp.sub), else 0
   */
  public static native int msat_term_is_fp_minus(long e, long t);

  /**
   * 1 when the term is a rounded floating-point multiplication (fp.mul), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a rounded floating-point multiplication (fp.mul), else 0
   */
  public static native int msat_term_is_fp_times(long e, long t);

  /**
   * 1 when the term is a rounded floating-point division (fp.div), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a rounded floating-point division (fp.div), else 0
   */
  public static native int msat_term_is_fp_div(long e, long t);

  /**
   * 1 when the term is a conversion to another floating-point format, else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a conversion to another floating-point format, else 0
   */
  public static native int msat_term_is_fp_cast(long e, long t);

  /**
   * 1 when the term is a conversion to a signed or unsigned bit-vector, else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a conversion to a signed or unsigned bit-vector, else 0
   */
  public static native int msat_term_is_fp_to_bv(long e, long t);

  /**
   * 1 when the term is a NaN test (fp.isNaN), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a NaN test (fp.isNaN), else 0
   */
  public static native int msat_term_is_fp_isnan(long e, long t);

  /**
   * 1 when the term is an infinity test (fp.isInfinite), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is an infinity test (fp.isInfinite), else 0
   */
  public static native int msat_term_is_fp_isinf(long e, long t);

  /**
   * 1 when the term is a zero test (fp.isZero), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a zero test (fp.isZero), else 0
   */
  public static native int msat_term_is_fp_iszero(long e, long t);

  /**
   * 1 when the term is a subnormal test (fp.isSubnormal), else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a subnormal test (fp.isSubnormal), else 0
   */
  public static native int msat_term_is_fp_issubnormal(long e, long t);

  /**
   * 1 when the term is the rounding mode RNE, else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is the rounding mode RNE, else 0
   */
  public static native int msat_term_is_fp_roundingmode_nearest_even(long e, long t);

  /**
   * 1 when the term is the rounding mode RTZ, else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is the rounding mode RTZ, else 0
   */
  public static native int msat_term_is_fp_roundingmode_zero(long e, long t);

  /**
   * 1 when the term is the rounding mode RTP, else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is the rounding mode RTP, else 0
   */
  public static native int msat_term_is_fp_roundingmode_plus_inf(long e, long t);

  /**
   * 1 when the term is the rounding mode RTN, else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is the rounding mode RTN, else 0
   */
  public static native int msat_term_is_fp_roundingmode_minus_inf(long e, long t);

  /**
   * 1 when the term is a conversion from a signed bit-vector, else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a conversion from a signed bit-vector, else 0
   */
  public static native int msat_term_is_fp_from_sbv(long e, long t);

  /**
   * 1 when the term is a conversion from an unsigned bit-vector, else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a conversion from an unsigned bit-vector, else 0
   */
  public static native int msat_term_is_fp_from_ubv(long e, long t);

  /**
   * 1 when the term is the IEEE bit pattern of a floating-point term, else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is the IEEE bit pattern of a floating-point term, else 0
   */
  public static native int msat_term_is_fp_as_ieeebv(long e, long t);

  /**
   * 1 when the term is a floating-point term read from its IEEE bit pattern, else 0.
   *
   * <p>Family: <a href="#family-predicates">Term kind predicates</a>.
   *
   * @param e the environment
   * @param t the term
   * @return 1 when the term is a floating-point term read from its IEEE bit pattern, else 0
   */
  public static native int msat_term_is_fp_from_ieeebv(long e, long t);

  // --------------------------------------------------------------------------------------------
  // Assertions and checks: the rules are in the class documentation.

  /**
   * Pushes a backtrack point on the assertion stack.
   *
   * <p>Family: <a href="#family-checks">Assertions and checks</a>.
   *
   * @param e the environment
   */
  public static native void msat_push_backtrack_point(long e);

  /**
   * Pops the last backtrack point.
   *
   * <p>Family: <a href="#family-checks">Assertions and checks</a>.
   *
   * @param e the environment
   */
  public static native void msat_pop_backtrack_point(long e);

  /**
   * Answers the number of pushed backtrack points.
   *
   * <p>Family: <a href="#family-checks">Assertions and checks</a>.
   *
   * @param e the environment
   * @return the number of backtrack points
   */
  public static native long msat_num_backtrack_points(long e);

  /**
   * Forgets every assertion and backtrack point.
   *
   * <p>Family: <a href="#family-checks">Assertions and checks</a>.
   *
   * @param e the environment
   */
  public static native void msat_reset_env(long e);

  /**
   * Asserts a formula.
   *
   * <p>Family: <a href="#family-checks">Assertions and checks</a>.
   *
   * @param e the environment
   * @param formula a formula of the environment
   */
  public static native void msat_assert_formula(long e, long formula);

  /**
   * Checks the assertions: MSAT_SAT, MSAT_UNSAT or MSAT_UNKNOWN.
   *
   * <p>Family: <a href="#family-checks">Assertions and checks</a>.
   *
   * @param e the environment
   * @return MSAT_SAT, MSAT_UNSAT or MSAT_UNKNOWN
   */
  public static native int msat_solve(long e);

  /**
   * Checks the assertions under the first numAssumptions atoms of assumptions.
   *
   * <p>Family: <a href="#family-checks">Assertions and checks</a>.
   *
   * @param e the environment
   * @param assumptions Boolean constants or their negations
   * @param numAssumptions how many of assumptions to use
   * @return MSAT_SAT, MSAT_UNSAT or MSAT_UNKNOWN
   */
  public static native int msat_solve_with_assumptions(
      long e, long[] assumptions, int numAssumptions);

  /**
   * Answers the asserted formulas.
   *
   * <p>Family: <a href="#family-checks">Assertions and checks</a>.
   *
   * @param e the environment
   * @return the asserted formulas
   */
  public static native long[] msat_get_asserted_formulas(long e);

  // --------------------------------------------------------------------------------------------
  // All-SAT enumeration: the rules are in the class documentation.

  /**
   * Enumerates the models over the first numImportant atoms, calling back once per model; answers
   *     the count or -1.
   *
   * <p>Family: <a href="#family-all-sat">All-SAT enumeration</a>.
   *
   * @param e the environment
   * @param important the atoms whose truth values tell the models apart
   * @param numImportant how many of important to use
   * @param callback called once per model
   * @return the number of models, or -1 on failure or when a termination callback stopped
   *     the enumeration (count the callback's calls for the models delivered)
   */
  public static native int msat_all_sat(
      long e, long[] important, int numImportant, AllSatModelCallback callback);

  // --------------------------------------------------------------------------------------------
  // Termination callbacks: the rules are in the class documentation.

  /**
   * Registers a termination callback; answers a record to free with msat_free_termination_callback.
   *
   * <p>Family: <a href="#family-termination">Termination callbacks</a>.
   *
   * @param e the environment
   * @param callback asked whether to stop (not null)
   * @return a record to free with msat_free_termination_callback
   */
  public static native long msat_set_termination_callback(long e, TerminationCallback callback);

  /**
   * Frees a record of msat_set_termination_callback (after the environment no longer calls it).
   *
   * <p>Family: <a href="#family-termination">Termination callbacks</a>.
   *
   * @param callbackRecord the record msat_set_termination_callback answered
   * @throws NullPointerException "TerminationCallback may not be null" for a 0 record
   */
  public static native void msat_free_termination_callback(long callbackRecord);

  // --------------------------------------------------------------------------------------------
  // Models and model iterators: the rules are in the class documentation.

  /**
   * Answers the value of a term in the last model.
   *
   * <p>Family: <a href="#family-models">Models and model iterators</a>.
   *
   * @param e the environment
   * @param term the term to evaluate
   * @return the value of a term in the last model; for a term over variables of
   *     msat_make_variable, a term over those variables (see the
   *     <a href="#family-models">family</a>)
   */
  public static native long msat_get_model_value(long e, long term);

  /**
   * Answers the last model; destroy it with msat_destroy_model.
   *
   * <p>Family: <a href="#family-models">Models and model iterators</a>.
   *
   * @param e the environment
   * @return the last model
   */
  public static native long msat_get_model(long e);

  /**
   * Destroys a model.
   *
   * <p>Family: <a href="#family-models">Models and model iterators</a>.
   *
   * @param m the model
   */
  public static native void msat_destroy_model(long m);

  /**
   * Evaluates a term in a model.
   *
   * <p>Family: <a href="#family-models">Models and model iterators</a>.
   *
   * @param m the model
   * @param t a term of the environment of the model
   * @return the value of t in the model; for a term over variables of msat_make_variable, a
   *     term over those variables (see the <a href="#family-models">family</a>)
   * @throws IllegalArgumentException "MathSAT returned null" when the model cannot evaluate the
   *     term (a fixed text: no environment's last error message)
   */
  public static native long msat_model_eval(long m, long t);

  /**
   * Answers an iterator over a model; destroy it with msat_destroy_model_iterator.
   *
   * <p>Family: <a href="#family-models">Models and model iterators</a>.
   *
   * @param m the model
   * @return an iterator over a model
   * @throws IllegalArgumentException "MathSAT returned null" when MathSAT could not make the
   *     iterator (a fixed text: no environment's last error message)
   */
  public static native long msat_model_create_iterator(long m);

  /**
   * Answers an iterator over the last model; destroy it with msat_destroy_model_iterator.
   *
   * <p>Family: <a href="#family-models">Models and model iterators</a>.
   *
   * @param e the environment
   * @return an iterator over the last model
   */
  public static native long msat_create_model_iterator(long e);

  /**
   * 1 while the iterator has another assignment, else 0.
   *
   * <p>Family: <a href="#family-models">Models and model iterators</a>.
   *
   * @param i the iterator
   * @return 1 while there is another assignment, else 0
   */
  public static native int msat_model_iterator_has_next(long i);

  /**
   * Writes the next term and its value into element 0 of t and v; answers 0 on success.
   *
   * <p>Family: <a href="#family-models">Models and model iterators</a>.
   *
   * @param i the iterator
   * @param t an array of length at least 1 receiving the term
   * @param v an array of length at least 1 receiving its value
   * @return 0 on success, non-zero when there was none
   */
  public static native int msat_model_iterator_next(long i, long[] t, long[] v);

  /**
   * Destroys a model iterator.
   *
   * <p>Family: <a href="#family-models">Models and model iterators</a>.
   *
   * @param i the iterator
   */
  public static native void msat_destroy_model_iterator(long i);

  // --------------------------------------------------------------------------------------------
  // Unsat cores, assumptions, lemmas and statistics: the rules are in the class documentation.

  /**
   * Answers the unsat core of the last unsatisfiable check.
   *
   * <p>Family: <a href="#family-cores">Unsat cores, assumptions, lemmas and statistics</a>.
   *
   * @param e the environment
   * @return the unsat core of the last unsatisfiable check
   */
  public static native long[] msat_get_unsat_core(long e);

  /**
   * Answers the assumptions of the last unsatisfiable check that made it unsatisfiable.
   *
   * <p>Family: <a href="#family-cores">Unsat cores, assumptions, lemmas and statistics</a>.
   *
   * @param e the environment
   * @return the assumptions of the last unsatisfiable check that made it unsatisfiable
   */
  public static native long[] msat_get_unsat_assumptions(long e);

  /**
   * Answers the theory lemmas learnt so far.
   *
   * <p>Family: <a href="#family-cores">Unsat cores, assumptions, lemmas and statistics</a>.
   *
   * @param e the environment
   * @return the theory lemmas learnt so far
   */
  public static native long[] msat_get_theory_lemmas(long e);

  /**
   * Answers the search statistics as text.
   *
   * <p>Family: <a href="#family-cores">Unsat cores, assumptions, lemmas and statistics</a>.
   *
   * @param e the environment
   * @return the search statistics as text
   */
  public static native String msat_get_search_stats(long e);

  // --------------------------------------------------------------------------------------------
  // Interpolation: the rules are in the class documentation.

  /**
   * Creates an interpolation group; answers its number, or -1.
   *
   * <p>Family: <a href="#family-interpolation">Interpolation</a>.
   *
   * @param e the environment
   * @return the number of the group, or -1
   */
  public static native int msat_create_itp_group(long e);

  /**
   * Makes later assertions belong to an interpolation group.
   *
   * <p>Family: <a href="#family-interpolation">Interpolation</a>.
   *
   * @param e the environment
   * @param group a group of msat_create_itp_group
   */
  public static native void msat_set_itp_group(long e, int group);

  /**
   * Answers an interpolant of the first numGroups groups of groupsOfA against the rest.
   *
   * <p>Family: <a href="#family-interpolation">Interpolation</a>.
   *
   * @param e the environment
   * @param groupsOfA the groups forming the first part A
   * @param numGroups how many of groupsOfA to use
   * @return an interpolant of the first numGroups groups of groupsOfA against the rest
   */
  public static native long msat_get_interpolant(long e, int[] groupsOfA, int numGroups);

  // --------------------------------------------------------------------------------------------
  // Proofs: the rules are in the class documentation.

  /**
   * Answers the proof manager of the last unsatisfiable check; destroy it with
   *     msat_destroy_proof_manager.
   *
   * <p>Family: <a href="#family-proofs">Proofs</a>.
   *
   * @param e the environment
   * @return the proof manager of the last unsatisfiable check
   */
  public static native long msat_get_proof_manager(long e);

  /**
   * Answers the root of the proof of a proof manager.
   *
   * <p>Family: <a href="#family-proofs">Proofs</a>.
   *
   * @param m the proof manager
   * @return the root of the proof of a proof manager
   * @throws IllegalArgumentException "MathSAT returned null" when the manager has no proof (a
   *     fixed text: no environment's last error message)
   */
  public static native long msat_get_proof(long m);

  /**
   * Answers the number of children of a proof node.
   *
   * <p>Family: <a href="#family-proofs">Proofs</a>.
   *
   * @param p the proof node
   * @return the number of children of a proof node
   */
  public static native int msat_proof_get_arity(long p);

  /**
   * Answers child i of a proof node.
   *
   * <p>Family: <a href="#family-proofs">Proofs</a>.
   *
   * @param p the proof node
   * @param i the index of the child, from 0
   * @return child i of a proof node
   * @throws IllegalArgumentException "MathSAT returned null" when the index is not below the
   *     arity of the node (a fixed text: no environment's last error message)
   */
  public static native long msat_proof_get_child(long p, int i);

  /**
   * Answers the rule name of a proof node.
   *
   * <p>Family: <a href="#family-proofs">Proofs</a>.
   *
   * @param p the proof node
   * @return the rule name of a proof node
   */
  public static native String msat_proof_get_name(long p);

  /**
   * 1 when the proof node is a term leaf, else 0.
   *
   * <p>Family: <a href="#family-proofs">Proofs</a>.
   *
   * @param p the proof node
   * @return 1 when the proof node is a term leaf, else 0
   */
  public static native int msat_proof_is_term(long p);

  /**
   * Answers the term of a term leaf.
   *
   * <p>Family: <a href="#family-proofs">Proofs</a>.
   *
   * @param p the proof node
   * @return the term of a term leaf
   * @throws IllegalArgumentException "MathSAT returned null" when the node holds no term (a
   *     fixed text: no environment's last error message)
   */
  public static native long msat_proof_get_term(long p);

  /**
   * Answers the identifier of a proof node (low 32 bits).
   *
   * <p>Family: <a href="#family-proofs">Proofs</a>.
   *
   * @param p the proof node
   * @return the identifier of a proof node
   */
  public static native int msat_proof_id(long p);

  /**
   * Destroys a proof manager and its proofs.
   *
   * <p>Family: <a href="#family-proofs">Proofs</a>.
   *
   * @param m the proof manager
   */
  public static native void msat_destroy_proof_manager(long m);

  // --------------------------------------------------------------------------------------------
  // Formula transformations: the rules are in the class documentation.

  /**
   * Simplifies a formula, keeping the first numToProtect terms of toProtect.
   *
   * <p>Family: <a href="#family-transformations">Formula transformations</a>.
   *
   * @param e the environment
   * @param formula a formula of the environment
   * @param toProtect terms the simplification must keep as they are
   * @param numToProtect how many of toProtect to use
   * @return the simplified formula
   */
  public static native long msat_simplify(long e, long formula, long[] toProtect, int numToProtect);

  /**
   * Eliminates the first numVars constants of vars by existential quantification.
   *
   * <p>Family: <a href="#family-transformations">Formula transformations</a>.
   *
   * @param e the environment
   * @param formula a formula of the environment
   * @param vars the constants to eliminate
   * @param numVars how many of vars to use
   * @return a formula over the other constants, equivalent to the quantified one
   */
  public static native long msat_existentially_quantify(
      long e, long formula, long[] vars, int numVars);

  /**
   * Replaces the first numTerms terms of toSubst by the ones of values.
   *
   * <p>Family: <a href="#family-transformations">Formula transformations</a>.
   *
   * @param e the environment
   * @param t the term to rewrite
   * @param numTerms how many pairs of toSubst and values to use
   * @param toSubst the terms to replace
   * @param values their replacements, values[i] for toSubst[i]
   * @return the rewritten term
   */
  public static native long msat_apply_substitution(
      long e, long t, int numTerms, long[] toSubst, long[] values);

  // --------------------------------------------------------------------------------------------
  // SMT-LIB and text: the rules are in the class documentation.

  /**
   * Parses a term in MathSAT's own syntax.
   *
   * <p>Family: <a href="#family-text">SMT-LIB and text</a>.
   *
   * @param e the environment
   * @param data the text of the term
   * @return the term
   */
  public static native long msat_from_string(long e, String data);

  /**
   * Parses an SMT-LIB 1 benchmark into one formula.
   *
   * <p>Family: <a href="#family-text">SMT-LIB and text</a>.
   *
   * @param e the environment
   * @param data the text of the benchmark
   * @return the formula
   */
  public static native long msat_from_smtlib1(long e, String data);

  /**
   * Parses an SMT-LIB 2 script into the conjunction of its assertions.
   *
   * <p>Family: <a href="#family-text">SMT-LIB and text</a>.
   *
   * @param e the environment
   * @param data the text of the script
   * @return the conjunction of the assertions
   */
  public static native long msat_from_smtlib2(long e, String data);

  /**
   * Writes a formula as an SMT-LIB 1 benchmark.
   *
   * <p>Family: <a href="#family-text">SMT-LIB and text</a>.
   *
   * @param e the environment
   * @param t the term
   * @return the benchmark text
   */
  public static native String msat_to_smtlib1(long e, long t);

  /**
   * Writes a formula as an SMT-LIB 2 script.
   *
   * <p>Family: <a href="#family-text">SMT-LIB and text</a>.
   *
   * @param e the environment
   * @param t the term
   * @return the script text
   */
  public static native String msat_to_smtlib2(long e, long t);

  /**
   * Writes a term as an SMT-LIB 2 term.
   *
   * <p>Family: <a href="#family-text">SMT-LIB and text</a>.
   *
   * @param e the environment
   * @param t the term
   * @return the term text
   */
  public static native String msat_to_smtlib2_term(long e, long t);

  /**
   * Writes a formula as an SMT-LIB 2 script with a logic name, sharing subterms when useDefines is
   *     non-zero.
   *
   * <p>Family: <a href="#family-text">SMT-LIB and text</a>.
   *
   * @param e the environment
   * @param t the term
   * @param logicName the logic to name in set-logic
   * @param useDefines non-zero to share repeated subterms by definitions
   * @return the script text
   */
  public static native String msat_to_smtlib2_ext(long e, long t, String logicName, int useDefines);

  // --------------------------------------------------------------------------------------------
  // Named term lists: the rules are in the class documentation.

  /**
   * Parses an SMT-LIB 2 script into its named assertions.
   *
   * <p>Family: <a href="#family-named-lists">Named term lists</a>.
   *
   * @param e the environment
   * @param data the text of the script
   * @return the named assertions, in the order of the script
   */
  public static native NamedTermsWrapper msat_named_list_from_smtlib2(long e, String data);

  /**
   * Writes named formulas as an SMT-LIB 2 script.
   *
   * <p>Family: <a href="#family-named-lists">Named term lists</a>.
   *
   * @param e the environment
   * @param list the formulas and their names
   * @return the script text
   */
  public static native String msat_named_list_to_smtlib2(long e, NamedTermsWrapper list);
}
