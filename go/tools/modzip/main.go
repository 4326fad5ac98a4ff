// Command modzip writes a module's zip in the layout that the Go module
// proxy serves (every file under PATH@VERSION/), with its go.mod beside it:
//
//	modzip DIR PATH VERSION OUT.zip OUT.mod
//
// DIR holds the module's files as files: symbolic links are left out of
// module zips, so their targets must be laid in first. The files are those
// that golang.org/x/mod/zip takes, checked by its rules; the zip is written
// here because that package also insists on a module path with a host, and
// nibhex's has none (it is used with a replace or a go.work). Same files,
// same zip: sorted names, no times.
package main

import (
	"archive/zip"
	"fmt"
	"io"
	"os"
	"path/filepath"
	"sort"

	modzip "golang.org/x/mod/zip"
)

func main() {
	if len(os.Args) != 6 {
		fmt.Fprintln(os.Stderr, "usage: modzip DIR PATH VERSION OUT.zip OUT.mod")
		os.Exit(2)
	}
	if err := write(os.Args[1], os.Args[2]+"@"+os.Args[3], os.Args[4], os.Args[5]); err != nil {
		fmt.Fprintln(os.Stderr, "modzip:", err)
		os.Exit(1)
	}
}

func write(dir, root, zipName, modName string) error {
	checked, err := modzip.CheckDir(dir)
	if err != nil {
		return err
	}
	if len(checked.Omitted) != 0 {
		return fmt.Errorf("%s: %v left out of the module (%s): lay in what it needs", dir, checked.Omitted[0].Path, checked.Omitted[0].Err)
	}
	var names []string // slash-separated, relative to dir
	for _, file := range checked.Valid {
		rel, err := filepath.Rel(dir, file)
		if err != nil {
			return err
		}
		names = append(names, filepath.ToSlash(rel))
	}
	sort.Strings(names)
	out, err := os.Create(zipName)
	if err != nil {
		return err
	}
	z := zip.NewWriter(out)
	for _, name := range names {
		if err := add(z, root+"/"+name, filepath.Join(dir, filepath.FromSlash(name))); err != nil {
			out.Close()
			return err
		}
	}
	if err := z.Close(); err != nil {
		out.Close()
		return err
	}
	if err := out.Close(); err != nil {
		return err
	}
	mod, err := os.ReadFile(filepath.Join(dir, "go.mod"))
	if err != nil {
		return err
	}
	return os.WriteFile(modName, mod, 0o644)
}

func add(z *zip.Writer, name, file string) error {
	in, err := os.Open(file)
	if err != nil {
		return err
	}
	defer in.Close()
	w, err := z.CreateHeader(&zip.FileHeader{Name: name, Method: zip.Deflate})
	if err != nil {
		return err
	}
	_, err = io.Copy(w, in)
	return err
}
