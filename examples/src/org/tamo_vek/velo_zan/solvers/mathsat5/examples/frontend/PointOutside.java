package org.tamo_vek.velo_zan.solvers.mathsat5.examples.frontend;

import static org.tamo_vek.velo_zan.solvers.mathsat5.Mathsat5NativeApi.*;

import java.util.ArrayList;
import java.util.HashSet;
import java.util.List;
import java.util.Set;

/**
 * Finds an application of a function at an argument tuple that its listed points do not
 * cover, so that the model's value there is the function's default.
 */
final class PointOutside {
  // How many tuples of candidate values are tried before giving up on finite domains.
  private static final int TRIES = 4096;
  private static int fresh;

  private PointOutside() {}

  /** f applied outside the points (each the list of its argument values), or 0 if none. */
  static long find(long env, long decl, List<List<Long>> points) {
    int arity = msat_decl_get_arity(decl);
    Set<String> covered = new HashSet<>();
    for (List<Long> args : points) covered.add(key(env, args));
    List<List<Long>> candidates = new ArrayList<>();
    for (int i = 0; i < arity; i++) {
      candidates.add(candidates(env, msat_decl_get_arg_type(decl, i), points, i));
    }
    int[] at = new int[arity];
    for (int tried = 0; tried < TRIES; tried++) {
      List<Long> args = new ArrayList<>();
      for (int i = 0; i < arity; i++) args.add(candidates.get(i).get(at[i]));
      if (!covered.contains(key(env, args))) {
        long[] a = new long[arity];
        for (int i = 0; i < arity; i++) a[i] = args.get(i);
        return msat_make_uf(env, decl, a);
      }
      int i = 0;
      while (i < arity && ++at[i] == candidates.get(i).size()) at[i++] = 0;
      if (i == arity) return 0;
    }
    return 0;
  }

  private static String key(long env, List<Long> args) {
    StringBuilder key = new StringBuilder();
    for (long a : args) key.append(msat_to_smtlib2_term(env, a)).append('\u0000');
    return key.toString();
  }

  /** Values of the type at one position: those at the points, and one more where possible. */
  private static List<Long> candidates(long env, long type, List<List<Long>> points, int at) {
    List<Long> values = new ArrayList<>();
    Set<String> seen = new HashSet<>();
    for (List<Long> args : points) {
      if (seen.add(msat_to_smtlib2_term(env, args.get(at)))) values.add(args.get(at));
    }
    for (long v : more(env, type, seen.size() + 1)) {
      if (seen.add(msat_to_smtlib2_term(env, v))) {
        values.add(0, v); // the new value first: it ends the search at once
        if (!finite(env, type)) break;
      }
    }
    return values;
  }

  private static boolean finite(long env, long type) {
    return msat_is_bool_type(env, type) == 1 || msat_is_enum_type(env, type) == 1
        || msat_is_fp_roundingmode_type(env, type) == 1
        || (msat_is_bv_type(env, type) == 1 && msat_get_bv_type_size(env, type) <= 12);
  }

  /** Up to count values of the type (fewer where the type has fewer or where none is made). */
  private static List<Long> more(long env, long type, int count) {
    List<Long> out = new ArrayList<>();
    if (msat_is_bool_type(env, type) == 1) {
      out.add(msat_make_true(env));
      out.add(msat_make_false(env));
    } else if (msat_is_enum_type(env, type) == 1) {
      for (long c : msat_get_enum_constants(env, type)) out.add(c);
    } else if (msat_is_fp_roundingmode_type(env, type) == 1) {
      out.add(msat_make_fp_roundingmode_nearest_even(env));
      out.add(msat_make_fp_roundingmode_zero(env));
      out.add(msat_make_fp_roundingmode_plus_inf(env));
      out.add(msat_make_fp_roundingmode_minus_inf(env));
    } else if (msat_is_bv_type(env, type) == 1) {
      int width = msat_get_bv_type_size(env, type);
      long limit = width >= 30 ? Long.MAX_VALUE : 1L << width;
      for (long k = 0; k < Math.min(count, limit); k++) {
        out.add(msat_make_bv_number(env, Long.toString(k), width, 10));
      }
    } else if (msat_is_fp_type(env, type) == 1) {
      int e = msat_get_fp_type_exp_width(env, type);
      int m = msat_get_fp_type_mant_width(env, type);
      for (int k = 0; k < count; k++) {
        out.add(msat_make_fp_bits_number(env, Integer.toString(k), e, m));
      }
    } else if (msat_is_integer_type(env, type) == 1 || msat_is_rational_type(env, type) == 1) {
      for (int k = 0; k < count; k++) {
        long n = msat_make_number(env, Integer.toString(k));
        if (msat_type_equals(msat_term_get_type(n), type) != 1) {
          n = msat_make_number(env, k + ".0");
        }
        if (msat_type_equals(msat_term_get_type(n), type) == 1) out.add(n);
      }
    } else {
      // An uninterpreted sort or an array: a new constant, whatever the model makes of it.
      long decl = msat_declare_function(env, ".outside" + fresh++, type);
      out.add(msat_get_model_value(env, msat_make_constant(env, decl)));
    }
    return out;
  }
}
