/**
 * MathSAT 5 for Java: every function of MathSAT's C interface as a static native method of
 * {@link org.tamo_vek.velo_zan.solvers.mathsat5.Mathsat5NativeApi}, with the same name and
 * arguments, each MathSAT object passed as a {@code long} handle.
 *
 * <h2>A complete program</h2>
 *
 * <p>With only quiltbind.jar on the class path (it carries the native libraries and unpacks
 * them when they are not found beside it), this program finds x and y with x + y = 10 and
 * x = y + 4, prints the model and releases everything in the order the library needs:
 *
 * <pre>{@code
 * import static org.tamo_vek.velo_zan.solvers.mathsat5.Mathsat5NativeApi.*;
 *
 * public final class Hello {
 *   public static void main(String[] args) {
 *     long cfg = msat_create_config();
 *     msat_set_option(cfg, "model_generation", "true");
 *     long env = msat_create_env(cfg);
 *     msat_destroy_config(cfg);            // the environment does not keep it
 *     try {
 *       long intType = msat_get_integer_type(env);
 *       long x = msat_make_constant(env, msat_declare_function(env, "x", intType));
 *       long y = msat_make_constant(env, msat_declare_function(env, "y", intType));
 *       long ten = msat_make_number(env, "10");
 *       long four = msat_make_int_number(env, 4);
 *       msat_assert_formula(env, msat_make_equal(env, msat_make_plus(env, x, y), ten));
 *       msat_assert_formula(env, msat_make_equal(env, x, msat_make_plus(env, y, four)));
 *       if (msat_solve(env) != MSAT_SAT) {
 *         throw new IllegalStateException("expected sat");
 *       }
 *       // A value of the last model, without taking the model.
 *       System.out.println("x = " + msat_term_repr(msat_get_model_value(env, x)));
 *       // A model of one's own: destroyed before the environment.
 *       long model = msat_get_model(env);
 *       try {
 *         System.out.println("y = " + msat_term_repr(msat_model_eval(model, y)));
 *       } finally {
 *         msat_destroy_model(model);
 *       }
 *     } finally {
 *       msat_destroy_env(env);             // ends every type, term and declaration above
 *     }
 *   }
 * }
 * }</pre>
 *
 * <p>It prints {@code x = 7} and {@code y = 3}.
 *
 * <h2>Who frees what</h2>
 *
 * <p>Handles are plain numbers: the garbage collector knows nothing of them, so whatever the
 * table below calls the caller's must be released by hand, exactly once, and no handle may be
 * used after the object behind it is gone (the library cannot tell; the result is undefined,
 * typically a crash of the JVM).
 *
 * <table>
 *   <caption>Ownership of each kind of object</caption>
 *   <tr><th>Object</th><th>Made by</th><th>Released by</th><th>When</th></tr>
 *   <tr><td>configuration</td><td>{@code msat_create_config}</td>
 *       <td>{@code msat_destroy_config}</td>
 *       <td>any time after the environments made from it exist: they do not keep it</td></tr>
 *   <tr><td>environment</td><td>{@code msat_create_env}, {@code msat_create_shared_env}</td>
 *       <td>{@code msat_destroy_env}</td>
 *       <td>after its models, iterators and proof managers; a shared environment before the
 *       sibling it shares with. Destroying it ends its types, declarations, terms and
 *       interpolation groups, which are never freed one by one</td></tr>
 *   <tr><td>model</td><td>{@code msat_get_model}</td><td>{@code msat_destroy_model}</td>
 *       <td>after its iterators, before its environment</td></tr>
 *   <tr><td>model iterator</td>
 *       <td>{@code msat_model_create_iterator}, {@code msat_create_model_iterator}</td>
 *       <td>{@code msat_destroy_model_iterator}</td>
 *       <td>before the model or environment it walks</td></tr>
 *   <tr><td>proof manager</td><td>{@code msat_get_proof_manager}</td>
 *       <td>{@code msat_destroy_proof_manager}</td>
 *       <td>before its environment; it ends every proof node walked from it</td></tr>
 *   <tr><td>termination callback record</td><td>{@code msat_set_termination_callback}</td>
 *       <td>{@code msat_free_termination_callback}</td>
 *       <td>only once no check can ask it any more: MathSAT has no way to take a callback
 *       back (a null callback is refused), so free the record after destroying the
 *       environment, or after registering another callback in its place. Freeing it while
 *       the environment may still call it leaves MathSAT calling freed memory</td></tr>
 *   <tr><td>texts and arrays</td><td>every method answering a {@code String}, a
 *       {@code long[]} or a {@code NamedTermsWrapper}</td><td>the JVM</td>
 *       <td>they are fresh Java copies; the native memory behind them is released before
 *       the method returns, so there is nothing to free</td></tr>
 * </table>
 *
 * <p>Arrays passed in are copied before MathSAT is called; the caller keeps them and may
 * reuse them at once. The callbacks ({@code AllSatModelCallback},
 * {@code TerminationCallback}) are held by the library only while it may call them: the
 * all-SAT callback for the duration of {@code msat_all_sat}, the termination callback until
 * its record is freed.
 *
 * <h2>Failures</h2>
 *
 * <p>A 0 handle, a null string or a null array raises {@link IllegalArgumentException}
 * "Null passed to MathSAT" before MathSAT is called. When MathSAT answers an error (an
 * ill-typed term, a parse error, no model after an unsatisfiable check) a call with an
 * environment raises {@link IllegalArgumentException} with that environment's last error
 * message, so a handle that comes back is never 0; the few calls without an environment to
 * ask (creating configurations and environments, the structure of terms and declarations,
 * {@code msat_model_eval}, {@code msat_model_create_iterator}, the proof nodes) raise
 * {@link IllegalArgumentException} "MathSAT returned null", as each of them says.
 * {@code msat_set_option} answers a non-zero status for an unknown option or a bad value.
 * The checks themselves answer {@code MSAT_SAT}, {@code MSAT_UNSAT} or {@code MSAT_UNKNOWN};
 * an exception thrown by a callback reaches the caller of the check. The class
 * documentation has the tables: families and their options, every option, the thread rule,
 * the text of values and the rules of each family.
 *
 * <h2>Loading</h2>
 *
 * <p>The first use of {@code Mathsat5NativeApi} loads libquiltbind.so and libmathsat.so:
 * from the directory named by the system property {@code quiltbind.library.path}, else from
 * beside the jar (or {@code ../lib}, or {@code ../../lib/<multiarch>/jni} from it, the
 * layout of an installation), else from {@code java.library.path}, else from the stripped
 * copies inside the jar, unpacked under {@code quiltbind.tmpdir} (default
 * {@code java.io.tmpdir}) and deleted once loaded. {@code -Dquiltbind.trace=true} prints each
 * attempt. On JDK 22 and later add {@code --enable-native-access=ALL-UNNAMED} (class path) or
 * {@code --enable-native-access=org.tamo_vek.velo_zan.quiltbind} (module path).
 */
package org.tamo_vek.velo_zan.solvers.mathsat5;
