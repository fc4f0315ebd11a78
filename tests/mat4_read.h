// Reading Level 4 MAT-files back with libmatio, a reader written
// independently of pellux, for the pellux and mat_wr tests.
#pragma once

#include <matio.h>

#include <cstddef>
#include <string>
#include <vector>

struct mat_var {
    std::string name;
    int data_type = -1;  // how the file stores it: MAT_T_DOUBLE, MAT_T_SINGLE, MAT_T_INT32, MAT_T_INT16
    int class_type = -1; // how it loads: a Level 4 file always loads as MAT_C_DOUBLE
    size_t rows = 0;
    size_t cols = 0;
    bool complex = false;
    std::vector<double> v; // the elements, converted to double by the reader
};

struct mat_file {
    bool ok = false; // libmatio opened it as a Level 4 file and read every variable
    std::vector<mat_var> vars;

    const mat_var *find(const std::string &name) const
    {
        for (const mat_var &m : vars)
            if (m.name == name)
                return &m;
        return nullptr;
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> n;
        for (const mat_var &m : vars)
            n.push_back(m.name);
        return n;
    }
};

// Two passes: one for each variable's stored type and shape, one for its
// values.
inline mat_file mat_read(const std::string &path)
{
    mat_file f;
    mat_t *m = Mat_Open(path.c_str(), MAT_ACC_RDONLY);
    if (m == nullptr)
        return f;
    if (Mat_GetVersion(m) != MAT_FT_MAT4) {
        Mat_Close(m);
        return f;
    }
    while (matvar_t *info = Mat_VarReadNextInfo(m)) {
        mat_var v;
        v.name = info->name ? info->name : "";
        v.data_type = info->data_type;
        v.rows = info->rank == 2 ? info->dims[0] : 0;
        v.cols = info->rank == 2 ? info->dims[1] : 0;
        v.complex = info->isComplex != 0;
        f.vars.push_back(v);
        Mat_VarFree(info);
    }
    Mat_Rewind(m);
    bool ok = !f.vars.empty();
    for (mat_var &v : f.vars) {
        matvar_t *var = Mat_VarReadNext(m);
        if (var == nullptr || v.name != (var->name ? var->name : "")) {
            ok = false;
            Mat_VarFree(var);
            break;
        }
        v.class_type = var->class_type;
        size_t n = v.rows * v.cols;
        if (n > 0 && (var->class_type != MAT_C_DOUBLE || var->data == nullptr))
            ok = false;
        else
            v.v.assign(static_cast<const double *>(var->data), static_cast<const double *>(var->data) + n);
        Mat_VarFree(var);
    }
    if (ok) { // nothing beyond the variables of the first pass
        matvar_t *extra = Mat_VarReadNext(m);
        ok = extra == nullptr;
        Mat_VarFree(extra);
    }
    Mat_Close(m);
    f.ok = ok;
    return f;
}
