/* The report's main dataset on PostgreSQL: one row per dependent with its
   employee's company, establishment and org-chart unit.

   The tables are those rwdemo writes, named without quotes, so PostgreSQL
   folds their names to lower case; each column is named again, quoted, as
   the report names its fields. Column types (integer, text, date) set the
   field kinds where the report does not declare them. The order does not
   matter: the report sorts the rows itself. The org chart is joined with
   LEFT JOIN so that a unit without a description never hides its
   dependents. Each join follows a primary key of the joined table. */
SELECT
  d.CodigoEmpresa AS "CodigoEmpresa",
  emp.NomeEmpresa AS "NomeEmpresa",
  f.CodigoEstab AS "CodigoEstab",
  est.NomeEstab AS "NomeEstab",
  f.ClassifOrgan AS "ClassifOrgan",
  org.DescrOrgan AS "DescrOrgan",
  d.CodigoFuncContr AS "CodigoFuncContr",
  f.NomeFunc AS "NomeFunc",
  d.CodigoDepend AS "CodigoDepend",
  d.NomeDepend AS "NomeDepend",
  d.DataNasc AS "DataNasc",
  d.Parentesco AS "Parentesco",
  d.Sexo AS "Sexo",
  d.IdadeLimSalFam AS "IdadeLimSalFam",
  d.FormaControleIR AS "FormaControleIR",
  d.IdadeLimIR AS "IdadeLimIR",
  d.DataInicialDependPerIR AS "DataInicialDependPerIR",
  d.DataFinalDependPerIR AS "DataFinalDependPerIR"
FROM Dependente d
JOIN Funcionario f
  ON f.CodigoEmpresa = d.CodigoEmpresa AND f.CodigoFuncContr = d.CodigoFuncContr
JOIN Empresa emp
  ON emp.CodigoEmpresa = d.CodigoEmpresa
JOIN Estabelecimento est
  ON est.CodigoEmpresa = f.CodigoEmpresa AND est.CodigoEstab = f.CodigoEstab
LEFT JOIN Organograma org
  ON org.CodigoEmpresa = f.CodigoEmpresa AND org.ClassifOrgan = f.ClassifOrgan
